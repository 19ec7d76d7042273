/*
 * Keeps the typed state of a manual waybill and turns a report template into its field layout.
 * fieldPlan reads memo1..memo28 from a template, and setmemo loads a file into the hub's report
 * and copies that plan onto the stored fields. The fill methods (clear, fillSender, pasteAddress)
 * change only the texts of visible fields. prmemo loads the file again, points the hub's addr
 * dataset at the placeholder order, and puts each visible field's typed text on its text object
 * before printing through the hub. Both setmemo and prmemo clear the shared frxReport1 before
 * loading.
 */
#include "desk/ManualWaybill.h"

#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"
#include "report/ReportTemplate.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString Buyer = QStringLiteral("买家");
const QString Seller = QStringLiteral("掌柜");
const QString ItemList = QStringLiteral("清单");
const QString AddressExpression = QStringLiteral("[买家.\"地址\"]");
const QString Address = QStringLiteral("地址");
const QString Name = QStringLiteral("姓名");
const QString Zip = QStringLiteral("邮编");
const QString Mobile = QStringLiteral("手机");
const QString Phone = QStringLiteral("电话");
const QString Demo = QStringLiteral("demo");

// Turns a zero-based index into an object name: 0 gives memo1 and 27 gives memo28.
QString objectName(int index) { return QStringLiteral("memo") + QString::number(index + 1); }

// Rounds a report coordinate up, so 12.2 becomes 13, and passes it to boundedInt with the bounds
// ±1,000,000 before it goes into a QRect.
int up(double v) { return boundedInt(std::ceil(v), -1000000, 1000000); }

} // namespace

QList<ManualWaybill::FieldPlan> ManualWaybill::fieldPlan(const ReportTemplate &tpl)
{
    // Every entry starts as the default plan (not placed, not shown). A missing object, a non-text
    // object or a text without '[' therefore stays hidden.
    QList<FieldPlan> plan(FieldCount);
    for (int i = 0; i < FieldCount; ++i) {
        const ReportElement o = tpl.findObject(objectName(i));
        // Only text objects take typed text; anything else under such a name is left to print.
        if (o.isNull() || o.kind() != ReportElementKind::Text)
            continue;
        const QString text = o.text();
        if (!text.contains(QLatin1Char('[')))
            continue;
        FieldPlan &p = plan[i];
        p.placed = true;
        p.hint = text;
        p.geometry = QRect(up(o.left()), up(o.top()), up(o.width()), up(o.height()));
        // The address flag looks for the whole [买家."地址"] expression, so other buyer fields do not
        // match. The item list object is placed but never shown.
        p.address = text.contains(AddressExpression);
        p.shown = !text.contains(ItemList);
    }
    return plan;
}

QString ManualWaybill::fieldName(const QString &hint)
{
    // Example: [买家."姓名"] is 9 characters, and mid(5, 2) drops [买家." in front and "] behind, giving
    // 姓名. Below 7 characters there is nothing between the quotes.
    const QString t = uweb::delphiTrim(hint);
    if (t.size() < 7)
        return {};
    return t.mid(5, t.size() - 7);
}

QStringList ManualWaybill::splitlist(const QString &text, const QString &sep)
{
    QStringList out;
    qsizetype from = 0;
    // An empty separator never enters the loop, so the whole text comes back as one piece.
    // Example: "a,,b" with "," gives a, an empty piece and b, while "a," gives a and an empty last
    // piece.
    for (qsizetype at = text.indexOf(sep); !sep.isEmpty() && at >= 0; at = text.indexOf(sep, from)) {
        out << text.mid(from, at - from);
        from = at + sep.size();
    }
    out << text.mid(from);
    return out;
}

QHash<QString, QString> ManualWaybill::addressValues(const QString &text)
{
    // U+3000 is the value of every field the text does not supply.
    const QString blank(QChar(0x3000));
    QHash<QString, QString> v{{Name, blank}, {Zip, blank}, {Address, blank}, {Mobile, blank}, {Phone, blank}};
    QString whole = text;
    // ASCII commas become full-width first so both kinds split the same way. The all-address case
    // keeps this converted, untrimmed text.
    whole.replace(QLatin1Char(','), QStringLiteral("，"));
    const QStringList pieces = splitlist(whole, QStringLiteral("，"));
    using uweb::delphiTrim;
    if (pieces.size() == 4) {
        v[Address] = delphiTrim(pieces[0]);
        v[Zip] = delphiTrim(pieces[1]);
        v[Name] = delphiTrim(pieces[2]);
        // The numbers split on single spaces: "111 222" gives phone 111 and mobile 222. A single
        // number goes to the mobile, and pieces between the first and the last are dropped.
        const QStringList numbers = splitlist(delphiTrim(pieces[3]), QStringLiteral(" "));
        if (numbers.size() > 1) {
            v[Phone] = numbers.first();
            v[Mobile] = numbers.last();
        } else {
            v[Mobile] = numbers.first();
        }
    } else if (pieces.size() == 5) {
        // Five pieces are taken as name, mobile, phone, address and post code, in that order.
        v[Name] = delphiTrim(pieces[0]);
        v[Address] = delphiTrim(pieces[3]);
        v[Zip] = delphiTrim(pieces[4]);
        // An empty or one-letter piece is no number: the field keeps its blank.
        if (uweb::gbkLength(pieces[1]) > 1)
            v[Mobile] = delphiTrim(pieces[1]);
        if (uweb::gbkLength(pieces[2]) > 1)
            v[Phone] = delphiTrim(pieces[2]);
    } else {
        v[Address] = whole;
    }
    return v;
}

QHash<QString, QString> ManualWaybill::senderValues(const QVariantMap &sellerRow)
{
    // The names the report's 掌柜 dataset offers, so that a sender field fills with what the
    // template would print there.
    QHash<QString, QString> v;
    // Each alias maps to a column of the row. A column the row lacks gives an empty string, and a
    // repeated alias keeps the last value inserted.
    for (const auto &[alias, column] : DataHub::aliases(Seller))
        v.insert(alias, sellerRow.value(column).toString());
    return v;
}

ManualWaybill::ManualWaybill(DataHub &hub) : m_hub(hub), m_fields(FieldCount) {}

void ManualWaybill::setText(int index, const QString &text)
{
    // The index is the position in fields(), and anything outside 0..27 is ignored.
    if (index >= 0 && index < FieldCount)
        m_fields[index].text = text;
}

QImage ManualWaybill::setmemo(const QString &file)
{
    ReportTemplate &report = m_hub.frxReport1;
    // Because the report is cleared first, a file that is not there leaves an empty report rather
    // than the previous template.
    report.clear();
    if (QFileInfo(file).isFile()) {
        QString error;
        if (!report.load(file, &error)) {
            // A failed load hides every field before the error goes to the caller. Texts, hints
            // and geometry stay as they were.
            for (Field &f : m_fields)
                f.visible = false;
            throw PrintError(error.toStdString());
        }
    }
    const QList<FieldPlan> plan = fieldPlan(report);
    for (int i = 0; i < FieldCount; ++i) {
        Field &f = m_fields[i];
        const FieldPlan &p = plan.at(i);
        f.visible = p.shown;
        // The paste belongs to this template's address field only.
        f.address = p.placed && p.address;
        // A field the new template does not place keeps its old hint and geometry but is hidden.
        // Typed text is never touched here.
        if (p.placed) {
            f.hint = p.hint;
            f.geometry = p.geometry;
        }
    }
    return report.backPicture();
}

void ManualWaybill::clear()
{
    // Hidden fields keep their text, so it shows again if a later template makes them visible.
    for (Field &f : m_fields)
        if (f.visible)
            f.text.clear();
}

void ManualWaybill::fillSender(const QVariantMap &sellerRow)
{
    const QHash<QString, QString> values = senderValues(sellerRow);
    for (Field &f : m_fields) {
        // Only visible fields whose hint names 掌柜 are filled. A name missing from senderValues
        // leaves the text as it was.
        if (!f.visible || !f.hint.contains(Seller))
            continue;
        const auto it = values.constFind(fieldName(f.hint));
        if (it != values.constEnd())
            f.text = *it;
    }
}

void ManualWaybill::pasteAddress(const QString &text)
{
    const QHash<QString, QString> values = addressValues(text);
    for (Field &f : m_fields) {
        if (!f.visible || !f.hint.contains(Buyer))
            continue;
        // Any hint that mentions 地址 takes the parsed address, and other hints use fieldName.
        // QHash::value gives an empty string for a name outside the five.
        const QString name = f.hint.contains(Address) ? Address : fieldName(f.hint);
        f.text = values.value(name);
    }
}

bool ManualWaybill::prmemo(const QString &file, const QString &printer)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    ReportTemplate &report = m_hub.frxReport1;
    report.clear();
    QString error;
    if (!report.load(file, &error))
        throw PrintError(error.toStdString());

    // The report's order band runs over the one placeholder order, known by its number "demo".
    HubDataset *job = m_hub.addr;
    // The dataset is closed and reopened on the placeholder tid. When no such row exists, one is
    // inserted with only tid set and the dataset is refreshed, so later prints find it.
    job->close();
    job->setSql(QStringLiteral("select * from trades where tid=?"), {Demo});
    if (!job->open(&error))
        throw SqlError(error.toStdString());
    if (job->rowCount() == 0) {
        sqlRun(QStringLiteral("insert into trades (tid) values (?)"), {Demo});
        if (!job->refresh(&error))
            throw SqlError(error.toStdString());
    }

    for (int i = 0; i < FieldCount; ++i) {
        ReportElement o = report.findObject(objectName(i));
        if (o.isNull() || o.kind() != ReportElementKind::Text)
            continue;
        // The item list is blanked whether or not its field is visible. Hidden fields keep the
        // template's own text.
        if (o.text().contains(ItemList))
            o.setText(QString());
        else if (m_fields.at(i).visible)
            o.setLiteralText(m_fields.at(i).text); // what was typed prints as typed
    }

    // Without a printOptions callback on the hub, the live options apply. A print dialog is asked
    // for only when not previewing.
    const PrintOptions options = m_hub.printOptions ? m_hub.printOptions() : PrintOptions::live();
    ReportPrintRequest request;
    request.printerName = printer;
    request.preview = options.preview;
    request.showPrintDialog = !options.preview && options.dialog;
    request.documentName = QFileInfo(file).completeBaseName();
    const ReportPrintResult result = m_hub.printLoaded(request);
    // A cancelled print, or a failure with no message, returns false without throwing.
    if (!result.printed && !result.cancelled && !result.error.isEmpty())
        throw PrintError(result.error.toStdString());
    return result.printed;
}
