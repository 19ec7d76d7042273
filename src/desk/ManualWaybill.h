#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataHub;
class ReportTemplate;

// The manual waybill: one waybill typed by hand over the form picture of an express template,
// with no order behind it. Nothing typed is stored in the database.
//
// A waybill template talks to the editor through its text objects memo1..memo28: each one whose
// text holds a data expression ("[买家.\"姓名\"]") becomes a typing field at the object's place;
// a fixed text, the item list ("清单") or a missing object gives a hidden field. The field's hint
// is the object's text, and the name between the quotation marks says what a fill puts there:
// 买家 fields take the pasted address, 掌柜 fields the chosen sender profile.
//
// The typed texts live here (the page mirrors them into its text boxes); they stay across
// template loads until cleared or overwritten by a fill.
class ManualWaybill
{
public:
    static constexpr int FieldCount = 28;

    // One field as a template places it.
    struct FieldPlan
    {
        bool shown = false;   // a data field the seller types into
        bool placed = false;  // the template has a text object with "[": geometry and hint set
        QRect geometry;       // report units (screen pixels), each rounded up
        QString hint;         // the object's text
        bool address = false; // holds [买家."地址"]: takes the paste menu and Ctrl+V
    };

    struct Field
    {
        bool visible = false;
        QRect geometry;
        QString hint;
        bool address = false;
        QString text;
    };

    // The plan of memo1..memo28 (index 0 is memo1).
    static QList<FieldPlan> fieldPlan(const ReportTemplate &tpl);
    // A hint of the standard form without its first five and last two characters (after
    // trimming): [买家."姓名"] -> 姓名. Shorter hints give an empty name.
    static QString fieldName(const QString &hint);
    // The pieces of text between occurrences of sep, empty ones included; the piece after the
    // last separator is always there.
    static QStringList splitlist(const QString &text, const QString &sep);
    // An address copied from the marketplace as the five values 姓名, 邮编, 地址, 手机, 电话
    // (U+3000 where the text gives none). "address，post code，name，phone mobile" and
    // "name，mobile，phone，address，post code" are understood, with ASCII or full-width commas;
    // any other text is all address.
    static QHash<QString, QString> addressValues(const QString &text);
    // The sender fields' values from a sellerini row, by field name.
    static QHash<QString, QString> senderValues(const QVariantMap &sellerRow);

    explicit ManualWaybill(DataHub &hub);

    const QList<Field> &fields() const { return m_fields; }
    // memo<i> with i from 1; index 0 of fields() is memo1.
    void setText(int index, const QString &text);

    // Loads a template into the editor (the hub's report): the fields follow its plan, typed
    // texts stay. Returns the form picture of report page 1. A missing file loads nothing and
    // hides every field. Throws PrintError when the file is not a template that can be read.
    QImage setmemo(const QString &file);
    // "从新填写": empties the visible fields.
    void clear();
    // Fills the visible sender fields from a sellerini row; a field of a name outside the
    // sender table keeps its text.
    void fillSender(const QVariantMap &sellerRow);
    // Fills every visible receiver field from a pasted text; a receiver field of a name outside
    // the five is emptied.
    void pasteAddress(const QString &text);

    // Prints the typed waybill over the placeholder order "demo" (made once when missing):
    // preview or print as the print options say, on printer (empty: the default printer).
    // A file that is not there prints nothing and says nothing. Nothing is marked or logged.
    // Returns whether output came out; throws PrintError or SqlError as the print road does.
    bool prmemo(const QString &file, const QString &printer);

private:
    DataHub &m_hub;
    QList<Field> m_fields;
};
