#pragma once

#include <QString>
#include <QVariantList>

// A statement text with "?" placeholders and the values bound to them, in order.
struct SqlStatement {
    QString text;
    QVariantList values;

    bool operator==(const SqlStatement&) const = default;
};
