#pragma once

#include <QString>

#include <array>
#include <stdexcept>

// The print offsets of the settings window's printer group, in whole millimetres: the
// waybill printer's pair (px1, py1), which every waybill print applies, and the packing-list
// printer's pair (px2, py2), kept but not applied. Holds the four edit texts as the operator
// left them; the arrows and the save convert them, and a text that is not a whole number
// stops the step before anything changes.
//
// Stored in the one row of table pagesize; works on Qt's default database connection.
class PrintOffsets
{
public:
    enum Field { Px1, Py1, Px2, Py2, FieldCount };

    // An edit whose text is not a whole number; nothing was changed or stored.
    class NotANumber : public std::runtime_error
    {
    public:
        NotANumber(Field field, const QString &text);
        Field field() const { return m_field; }

    private:
        Field m_field;
    };

    static QString fieldName(Field f);  // "px1", "py1", "px2", "py2": the edits' names
    static QString fieldLabel(Field f); // what the operator calls the edit
    // What an offset edit keeps of a typed text: the last of "-" with one or two digits or one
    // or two digits, blanks around the text ignored; empty when there is none ("123" -> "3").
    static QString keyFilter(const QString &text);

    QString text(Field f) const { return m_texts[f]; }
    void setText(Field f, const QString &text) { m_texts[f] = text; }

    // With the packing-list printer chosen the arrows move px2/py2, otherwise px1/py1.
    void choosePackingList(bool on) { m_packingList = on; }
    bool packingListChosen() const { return m_packingList; }

    // The arrows: right/down are positive, no limit. Throw NotANumber.
    void moveX(int delta);
    void moveY(int delta);
    // All four back to "0" (not stored).
    void zero();

    // The stored offsets into the four texts; a table without its row leaves them as they are.
    // Throws SqlError.
    void load();
    // Stores all four; a table that lost its row gets it back. Throws NotANumber before any
    // write, SqlError when the statement fails.
    void save();

private:
    int number(Field f) const;
    void move(Field f, int delta);

    std::array<QString, FieldCount> m_texts{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                            QStringLiteral("0")};
    bool m_packingList = false;
};
