/*
 * MemoryDataProvider answers each engine call through its hook when one is set, otherwise from its
 * fixed datasets and variables, or not at all.
 */
#include "report/ReportDataProvider.h"

QList<ReportRow> MemoryDataProvider::rows(const QString &dataset)
{
    if (rowsHook)
        return rowsHook(dataset);
    return datasets.value(dataset);
}

void MemoryDataProvider::masterRecord(const QString &dataset, int index, const ReportRow &row)
{
    if (masterRecordHook)
        masterRecordHook(dataset, index, row);
}

std::optional<QString> MemoryDataProvider::variable(const QString &name)
{
    // A hook answering nullopt falls through to the fixed variables, so a hook may answer only the
    // names it knows.
    if (variableHook)
        if (auto v = variableHook(name))
            return v;
    const auto it = variables.constFind(name);
    if (it != variables.constEnd())
        return *it;
    return std::nullopt;
}

void MemoryDataProvider::beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands)
{
    if (beforeObjectPrintHook)
        beforeObjectPrintHook(object, bands);
}
