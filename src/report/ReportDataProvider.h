#pragma once

#include "report/ReportTemplate.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One record of a report dataset: field alias -> value. Values print in their text form (numbers
// with up to 15 significant digits, date-times as "yyyy-MM-dd hh:mm:ss").
using ReportRow = QHash<QString, QVariant>;

// Band visibility switches a provider may flip while the report is prepared (for example hiding
// the logo band "child3" when there is no logo). A switch overrides the band's Visible property
// for the rest of the run and takes effect for every band not yet placed, the current one included.
class ReportBandSwitches
{
public:
    void setBandVisible(const QString &bandName, bool visible) { m_visible.insert(bandName, visible); }
    std::optional<bool> bandVisible(const QString &bandName) const
    {
        const auto it = m_visible.constFind(bandName);
        return it == m_visible.constEnd() ? std::nullopt : std::optional<bool>(*it);
    }
    void clear() { m_visible.clear(); }

private:
    QHash<QString, bool> m_visible;
};

// The object about to print, as the before-print hook sees it. Changes apply to this printing of
// the object only; the template is not touched.
struct ReportObjectPrint
{
    QString name;       // the object's Name ("logo", "memo3")
    QString className;  // "TfrxPictureView", "TfrxMemoView", ...
    ReportElementKind kind = ReportElementKind::Other;
    QString bandName;   // the band it sits on (empty when it lies directly on the page)
    bool visible = true;
    QImage picture;     // pictures: the template's picture; replace or clear it here
};

// What the report engine asks of the program while it prepares and prints a report. Every method
// has a harmless default, so a provider implements only what its templates use.
class ReportDataProvider
{
public:
    virtual ~ReportDataProvider() = default;

    // The records of a dataset, by its user name ("买家", "产品", "掌柜"). Asked each time a data
    // band over the dataset starts, so a detail dataset may answer for the current master record.
    // An unknown dataset has no records.
    virtual QList<ReportRow> rows(const QString &dataset)
    {
        Q_UNUSED(dataset);
        return {};
    }

    // Called on the first and on every next record of a master data band's dataset, before the
    // band and its details are laid out.
    virtual void masterRecord(const QString &dataset, int index, const ReportRow &row)
    {
        Q_UNUSED(dataset);
        Q_UNUSED(index);
        Q_UNUSED(row);
    }

    // A variable used in a text ("[清单列表]"). nullopt: unknown, which prints empty.
    virtual std::optional<QString> variable(const QString &name)
    {
        Q_UNUSED(name);
        return std::nullopt;
    }

    // Called for every object just before it is laid out on a page.
    virtual void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands)
    {
        Q_UNUSED(object);
        Q_UNUSED(bands);
    }

    // Called once after the report was really sent to a printer: never for a preview that was only
    // looked at, a cancelled dialog, a failed print or a PDF/image export.
    virtual void reportPrinted() {}
};

// A provider over fixed in-memory data, with optional callbacks; for the manual waybill, the
// designer's preview and tests.
class MemoryDataProvider : public ReportDataProvider
{
public:
    QHash<QString, QList<ReportRow>> datasets;
    QHash<QString, QString> variables;
    // Optional hooks; when set they run in addition to the fixed data above.
    std::function<QList<ReportRow>(const QString &dataset)> rowsHook; // overrides datasets when set
    std::function<void(const QString &dataset, int index, const ReportRow &row)> masterRecordHook;
    std::function<std::optional<QString>(const QString &name)> variableHook;
    std::function<void(ReportObjectPrint &, ReportBandSwitches &)> beforeObjectPrintHook;
    int printedCount = 0;

    QList<ReportRow> rows(const QString &dataset) override;
    void masterRecord(const QString &dataset, int index, const ReportRow &row) override;
    std::optional<QString> variable(const QString &name) override;
    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands) override;
    void reportPrinted() override { ++printedCount; }
};
