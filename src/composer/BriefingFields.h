#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Overview values in order: bookmark name, value.
using BriefingFields = QList<QPair<QString, QString>>;
