/*
 * Imports worksheet rows into trades. Each rule maps a named sheet column to one of a fixed list
 * of targets. run checks every rule first, then inside one transaction inserts each row that has a
 * non-blank mapped cell, through one prepared statement. intime is set to the given time, and
 * status and seller_nick get defaults unless a rule supplies them. A numeric cell that doesn't
 * parse skips its row and records the row number, while a failing statement turns the whole result
 * into Failed with the error text. report turns a Result into operator messages.
 */
#include "desk/OrderImport.h"

#include "core/Prompts.h"
#include "core/data/Database.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

const QString kPaid = QStringLiteral("买家已付款");
const QString kCaption = QStringLiteral("Excel数据导入");
const QString kFailedCaption = QStringLiteral("Excel数据导入异常");

// The same column name serves as both the stored column and the grid field; numeric targets must
// parse as numbers.
OrderImport::Target target(const char *title, const char *column, bool numeric = false)
{
    const QString c = QString::fromLatin1(column);
    return {QString::fromUtf8(title), c, c, numeric};
}

// A statement that failed, with its reason in the operator's words.
[[noreturn]] void fail(const QSqlQuery &query, const QSqlDatabase &db)
{
    // Never returns: the statement's error, worded by Database::errorText, becomes a SqlError.
    throw SqlError(Database::errorText(query.lastError(), db).toStdString());
}

} // namespace

const QList<OrderImport::Target> &OrderImport::targets()
{
    // Built once; targetsInOrder sorts a copy, never this list.
    static const QList<Target> all = [] {
        // The express type shows the template's name in the grid and is stored as the
        // order's template.
        Target express = target("快递类型", "printmoudle");
        // Placed by the expost grid column, while its value is stored in printmoudle.
        express.gridField = QStringLiteral("expost");
        return QList<Target>{target("付款时间", "pay_time"),
                             target("买家旺旺", "buyer_nick"),
                             target("笔数", "num", true),
                             target("实付", "payment", true),
                             target("交易状态", "status"),
                             target("收件人", "receiver_name"),
                             target("收货省份", "receiver_state"),
                             target("收货城市", "receiver_city"),
                             express,
                             target("买家留言", "buyer_message"),
                             target("卖家备注", "seller_memo"),
                             target("应付", "total_fee", true),
                             target("运费", "post_fee", true),
                             target("订单号", "tid"),
                             target("手机", "receiver_mobile"),
                             target("电话", "receiver_phone"),
                             target("收货区县", "receiver_district"),
                             target("详细地址", "receiver_address"),
                             target("邮编", "receiver_zip"),
                             target("卖家旺旺", "seller_nick")};
    }();
    return all;
}

const OrderImport::Target *OrderImport::targetByColumn(const QString &column)
{
    // Returns a pointer into the static list, valid for the program's life, or nullptr for an
    // unknown column.
    for (const Target &t : targets())
        if (t.column == column)
            return &t;
    return nullptr;
}

QList<OrderImport::Target> OrderImport::targetsInOrder(const QStringList &gridFields)
{
    QList<Target> out = targets();
    auto place = [&gridFields](const Target &t) {
        const qsizetype i = gridFields.indexOf(t.gridField);
        return i < 0 ? gridFields.size() : i;
    };
    // A stable sort by each target's place among gridFields. Targets not found sort after all
    // found ones and keep their list order. With gridFields [tid, payment], tid and payment come
    // first, then the rest as listed.
    std::stable_sort(out.begin(), out.end(), [&place](const Target &a, const Target &b) { return place(a) < place(b); });
    return out;
}

QString OrderImport::Rule::text() const
{
    const Target *t = targetByColumn(target);
    // Falls back to the raw target name when it isn't a known column.
    return source + QStringLiteral("--->>>---") + (t ? t->title : target);
}

bool OrderImport::readNumber(const QString &cell, double *value)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString text = uweb::delphiTrim(cell);
    // Refuses the cell when whitespace that trimmed() removes is still there after delphiTrim,
    // such as a leading U+3000.
    if (text != text.trimmed()) // the reading below would pass over U+3000 and the like too
        return false;
    bool ok = false;
    // C locale with group separators refused: "1234.5" reads, "1,234" doesn't. Infinite or NaN
    // results are refused too. On refusal value is left untouched.
    const double v = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

OrderImport::Result OrderImport::run(const Sheet &sheet, const QList<Rule> &rules, const QDateTime &now,
                                     const QString &seller, const Progress &progress, const QSqlDatabase &db)
{
    Result result;
    // With no rules nothing is checked or written.
    if (rules.isEmpty()) {
        result.outcome = Result::NoRule;
        return result;
    }

    // Each rule's worksheet column and target, checked before anything is written.
    QList<qsizetype> sources;
    QList<const Target *> fields;
    for (const Rule &rule : rules) {
        const qsizetype column = sheet.columns.indexOf(rule.source);
        if (column < 0) {
            result.outcome = Result::MissingColumn;
            result.detail = rule.source;
            return result;
        }
        const Target *t = targetByColumn(rule.target);
        // An unknown target or one used by two rules fails the whole run before any write.
        if (!t || fields.contains(t)) { // the window lets neither happen
            result.outcome = Result::Failed;
            result.detail = QStringLiteral("导入规则的目标项目无效：") + rule.target;
            return result;
        }
        sources.append(column);
        fields.append(t);
    }

    // Column order is intime, then status and seller_nick when no rule supplies them, then the
    // rule targets in rule order. The bindings below follow that order with the b counter.
    QStringList columns{QStringLiteral("intime")};
    const bool ownStatus = !fields.contains(targetByColumn(QStringLiteral("status")));
    const bool ownSeller = !fields.contains(targetByColumn(QStringLiteral("seller_nick")));
    if (ownStatus)
        columns << QStringLiteral("status");
    if (ownSeller)
        columns << QStringLiteral("seller_nick");
    for (const Target *t : fields)
        columns << t->column;
    QStringList marks;
    // One placeholder per column.
    marks.fill(QStringLiteral("?"), columns.size());
    const QString sql = QStringLiteral("insert into trades (") + columns.join(QLatin1Char(',')) + QStringLiteral(") values (")
                        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    // Every row imported in this run gets the same intime.
    const QString intime = uweb::dateTimeText(now);

    try {
        sqlTransaction(
            [&] {
                // Checked inside the transaction body, so a closed database becomes a Failed
                // result like any SQL error.
                if (!db.isValid() || !db.isOpen())
                    throw SqlError(Database::notOpenText().toStdString());
                QSqlQuery insert(db);
                if (!insert.prepare(sql))
                    fail(insert, db);
                const qsizetype total = sheet.rows.size();
                for (qsizetype r = 0; r < total; ++r) {
                    const QStringList &row = sheet.rows.at(r);
                    // Rows shorter than a mapped column read that cell as empty.
                    auto cell = [&row](qsizetype column) { return column < row.size() ? row.at(column) : QString(); };
                    bool blank = true;
                    for (const qsizetype s : sources)
                        blank = blank && uweb::delphiTrim(cell(s)).isEmpty();
                    if (blank) {
                        ++result.blank;
                    } else {
                        int b = 0;
                        insert.bindValue(b++, intime);
                        if (ownStatus)
                            insert.bindValue(b++, kPaid);
                        if (ownSeller)
                            insert.bindValue(b++, seller);
                        bool refused = false;
                        // Stops at the first numeric cell that doesn't parse. Binding is by
                        // position from 0 on each row, so values left from a refused row are
                        // overwritten.
                        for (qsizetype i = 0; i < sources.size() && !refused; ++i) {
                            const QString text = cell(sources.at(i));
                            double number = 0;
                            if (!fields.at(i)->numeric)
                                insert.bindValue(b++, text);
                            else if (readNumber(text, &number))
                                insert.bindValue(b++, number);
                            else
                                refused = true;
                        }
                        if (refused)
                            result.refused.append(sheet.headerRow + 1 + int(r));
                        else if (insert.exec())
                            ++result.imported;
                        else
                            fail(insert, db);
                    }
                    // Called after every row, blank and refused ones included, with rows done and
                    // the total.
                    if (progress)
                        progress(r + 1, total);
                }
            },
            db);
    } catch (const SqlError &e) {
        // Counts are cleared, so a failure reports only Failed and the error text, never partial
        // numbers.
        result = Result{};
        result.outcome = Result::Failed;
        result.detail = QString::fromStdString(e.what());
    }
    return result;
}

void OrderImport::report(const Result &result, Prompts &prompts)
{
    // NoRule, MissingColumn and Failed each end with one message; only Done goes on.
    switch (result.outcome) {
    case Result::NoRule:
        prompts.msgok(QStringLiteral("请添加相应导入规则"), kCaption);
        return;
    case Result::MissingColumn:
        prompts.msgok(QStringLiteral("数据源项目不存在：") + result.detail, kCaption);
        return;
    case Result::Failed:
        prompts.msgok(QStringLiteral("数据导入失败！没有导入任何订单。\n") + result.detail, kFailedCaption);
        return;
    case Result::Done:
        break;
    }
    // Lists at most 10 refused row numbers, adding a trailing marker when there are more; 12
    // refused rows show the first 10. The completion message below still follows, even with
    // nothing imported.
    if (!result.refused.isEmpty()) {
        QStringList rows;
        for (qsizetype i = 0; i < result.refused.size() && i < 10; ++i)
            rows << QString::number(result.refused.at(i));
        const QString more = result.refused.size() > 10 ? QStringLiteral("等") : QString();
        prompts.msgok(QStringLiteral("数据导入失败！%1 行的数值项目（笔数、实付、应付、运费）不是数字，未导入：第 %2 行%3")
                          .arg(result.refused.size())
                          .arg(rows.join(QStringLiteral("、")), more),
                      kFailedCaption);
    }
    QString done = QStringLiteral("Excel导入数据操作完成！\n已导入 %1 条订单").arg(result.imported);
    // Skipped blank rows are mentioned only when there were some.
    if (result.blank > 0)
        done += QStringLiteral("，跳过空行 %1 行").arg(result.blank);
    prompts.msgok(done, kCaption);
}
