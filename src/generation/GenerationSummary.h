#pragma once

#include <QList>
#include <QString>

// The texts that end a generation run.
namespace GenerationSummary {

struct Skipped {
    QString name;
    QString reason; // one of SkipReason
};

// A name as one line: its line breaks shown as "↵", so that every line of a list is
// one material.
QString oneLine(const QString& name);

// "已生成 N 份交底", then the skipped materials one per line, names quoted, each with
// its reason. cancelled: 取消 stopped the run with notMade materials left.
QString finished(int made, const QList<Skipped>& skipped, int notMade = 0);

// A briefing could not be stored: the run stopped after made briefings had been stored.
QString storeFailed(int made, const QString& name, const QString& reason, const QList<Skipped>& skipped);
// The end of a run stopped by the loss of the library's server while reading a material.
QString libraryLost(int made, const QList<Skipped>& skipped);

} // namespace GenerationSummary
