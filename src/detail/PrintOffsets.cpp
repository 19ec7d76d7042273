/*
 * Holds four print offsets as text, indexed by Field. number parses one field and throws
 * NotANumber when the text is not an integer. move and the X and Y helpers adjust one offset in
 * place, and the packing-list flag chooses between the second pair and the first. load reads the
 * first row of pagesize. save writes all four values, and inserts a row when the update changed
 * none.
 */
#include "detail/PrintOffsets.h"

#include "core/data/SqlRun.h"
#include "core/text/Regex.h"
#include "core/text/Text.h"

#include <QVariant>

namespace {
const char *const names[] = {"px1", "py1", "px2", "py2"};
const char *const labels[] = {"横向偏移(X)", "纵向偏移(Y)", "出货单横向偏移(X)", "出货单纵向偏移(Y)"};
} // namespace

PrintOffsets::NotANumber::NotANumber(Field field, const QString &text)
    : std::runtime_error(QStringLiteral("%1：“%2”不是有效的整数").arg(fieldLabel(field), text).toStdString()),
      m_field(field)
{
}

QString PrintOffsets::fieldName(Field f) { return QLatin1String(names[f]); }
QString PrintOffsets::fieldLabel(Field f) { return QString::fromUtf8(labels[f]); }

QString PrintOffsets::keyFilter(const QString &text)
{
    return uweb::regfind(uweb::delphiTrim(text), QStringLiteral("-[0-9]{1,2}|[0-9]{1,2}"));
}

int PrintOffsets::number(Field f) const
{
    bool ok = false;
    const int value = m_texts[f].toInt(&ok);
    if (!ok)
        throw NotANumber(f, m_texts[f]);
    return value;
}

// "5" moved by -3 becomes "2"; text that is not a number throws before anything is stored.
void PrintOffsets::move(Field f, int delta) { m_texts[f] = QString::number(number(f) + delta); }

void PrintOffsets::moveX(int delta) { move(m_packingList ? Px2 : Px1, delta); }
void PrintOffsets::moveY(int delta) { move(m_packingList ? Py2 : Py1, delta); }

void PrintOffsets::zero() { m_texts.fill(QStringLiteral("0")); }

void PrintOffsets::load()
{
    QSqlQuery q = sqlRun(QStringLiteral("select px1, py1, px2, py2 from pagesize limit 1"));
    if (!q.next())
        return;
    for (int f = 0; f < FieldCount; ++f)
        m_texts[f] = q.value(f).toString();
}

void PrintOffsets::save()
{
    QVariantList values;
    // Each field is parsed before any SQL runs, so one bad value leaves the table unchanged.
    for (int f = 0; f < FieldCount; ++f)
        values << number(Field(f));
    QSqlQuery q = sqlRun(QStringLiteral("update pagesize set px1=?, py1=?, px2=?, py2=?"), values);
    // The row is delivered with the database; should it be gone, saving must not look done
    // while nothing was kept.
    if (q.numRowsAffected() == 0)
        sqlRun(QStringLiteral("insert into pagesize (px1, py1, px2, py2) values (?, ?, ?, ?)"), values);
}
