/*
 * Exercises workbook::Workbook and the CellText helpers, using fixture files and archives built on
 * the fly. The zip helpers assemble a minimal .xlsx from five parts: package relationships,
 * workbook, workbook relationships, shared strings and one worksheet. A test can then swap in a
 * single damaged sheet or shared-strings part, and declareSize and byte patches forge headers the
 * zip library would never write. Each test opens a file, then calls sheets(), columns() and
 * rows(). Sheet-level errors surface at that stage: open() can succeed while a later columns() or
 * rows() returns empty and sets errorString() for the operator and errorDetail() for the log.
 * Inputs that would cost too much are read in a child process under time and memory checks, and a
 * fuzz pass feeds damaged copies of the fixtures through readEverything.
 */
#include "BuildPaths.h"
#include "support/ChildRun.h"
#include "desk/workbook/CellText.h"
#include "desk/workbook/Workbook.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zip.h>

using namespace workbook;

namespace {

// Fixture paths are built on VANTOREL_SOURCE_DIR rather than the working directory, so the tests
// find their data from any build folder.
QString fixture(const QString &name)
{
    return QStringLiteral(VANTOREL_SOURCE_DIR "/tests/desk/data/") + name;
}

// The open result is not checked, so an unreadable file yields an empty array. The fuzz test
// guards against that by requiring each original to be non-empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// On failure, QVERIFY and QCOMPARE only return from this helper. The calling test keeps going but
// is already marked failed.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

using Parts = QList<QPair<QString, QByteArray>>;

// Writes a zip archive of the given parts, deflated or stored.
void writeZip(const QString &path, const Parts &parts, bool store = false)
{
    // zip_open with ZIP_EXCL fails on an existing file, and the same temp paths are reused across
    // tests and within refused(), so any old copy is deleted first.
    QFile::remove(path);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    QVERIFY(zip);
    for (const auto &[name, data] : parts) {
        // The source borrows the part's bytes without copying or freeing them (last argument 0),
        // which is why they must stay alive until zip_close.
        zip_source_t *src = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        // Stored entries keep the XML bytes unchanged inside the archive, so a forged size or a
        // flipped bit hits the XML itself.
        if (store)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    QCOMPARE(zip_close(zip), 0); // the buffers are read here, while parts still lives
}

// The same archive with every entry stored, so that damage hits the XML rather than the
// compressed data.
Parts unpack(const QString &path)
{
    // Reads every entry back with its name, in archive order. An archive that cannot be opened
    // yields an empty list.
    Parts parts;
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's stated uncompressed size and then filled by a
        // single zip_fread.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        parts.append({QString::fromUtf8(st.name), data});
    }
    zip_discard(zip);
    return parts;
}

// The package relationships point the reader at xl/workbook.xml, which names the single sheet "S"
// through rId1.
const QByteArray kPackageRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
const QByteArray kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// The worksheet target is absolute from the package root, while the shared-strings target is
// relative to xl/. Every built workbook therefore exercises both ways of writing a target.
const QByteArray kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"/xl/worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
// Index 0 is the plain text "名". Index 1 is rich text whose runs join to "富文 本" with the preserved
// space kept; the phonetic rPh text "ふ" is not part of the value, as xlsxCells shows.
const QByteArray kSharedStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>名</t></si><si><r><t>富</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">文 本</t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>ふ</t></rPh></si></sst>";

// Wraps row XML in the worksheet and sheetData elements. An empty argument gives a sheet with no
// rows.
QByteArray sheetXml(const QByteArray &sheetData)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" + sheetData + "</sheetData></worksheet>";
}

// Tests index this list by position: [1] is the workbook part, [2] its relationships, [3] the
// shared strings and [4] the sheet.
Parts workbookParts(const QByteArray &sheet)
{
    return {{QStringLiteral("_rels/.rels"), kPackageRels},
            {QStringLiteral("xl/workbook.xml"), kWorkbook},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
            {QStringLiteral("xl/sharedStrings.xml"), kSharedStrings},
            {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
}

// Overwrites the 32-bit little-endian field at each place in a zip where the entry's
// uncompressed size is written (its local header and its central directory record).
void declareSize(QByteArray *zip, const QByteArray &name, quint32 size)
{
    // Every occurrence of the name is visited. A match not preceded by either record at the
    // expected distance, such as one inside XML data, is left alone.
    for (qsizetype at = zip->indexOf(name); at >= 0; at = zip->indexOf(name, at + 1)) {
        // In the zip format a file name follows the fixed 46-byte part of a central directory
        // record or the 30-byte part of a local header. Stepping back that far must land on the
        // record's signature, and the uncompressed size field sits 24 or 22 bytes into the record.
        if (at >= 46 && qFromLittleEndian<quint32>(zip->constData() + at - 46) == 0x02014b50)
            qToLittleEndian<quint32>(size, zip->data() + at - 46 + 24);
        else if (at >= 30 && qFromLittleEndian<quint32>(zip->constData() + at - 30) == 0x04034b50)
            qToLittleEndian<quint32>(size, zip->data() + at - 30 + 22);
    }
}

// Reads every worksheet the way the import does; the texts themselves do not matter here.
void readEverything(const QString &path)
{
    Workbook book;
    // A refusal is acceptable here as long as it comes with a reason for the operator.
    if (!book.open(path)) {
        QVERIFY(!book.errorString().isEmpty());
        return;
    }
    for (const QString &sheet : book.sheets()) {
        const QStringList columns = book.columns(sheet);
        const QList<QStringList> rows = book.rows(sheet);
        // A sheet that gives neither columns nor rows is empty or refused on its own. It is
        // skipped so that one bad sheet does not stop the walk over the others.
        if (columns.isEmpty() && rows.isEmpty())
            continue;
        // Each row must be exactly as wide as the header, even when damage dropped some of its
        // cells.
        for (const QStringList &row : rows)
            QCOMPARE(row.size(), columns.size());
    }
}

} // namespace

class TestWorkbook : public QObject
{
    Q_OBJECT
private:
    // Holds one temporary directory per test object, removed together with it. temp() builds paths
    // inside it, and several tests reuse the same names.
    QTemporaryDir m_dir;
    QString temp(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // The same workbook is saved in both formats, and table() must give identical results for
    // each.
    void table_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QStringLiteral("orders.xlsx");
        QTest::newRow("xls") << QStringLiteral("orders.xls");
    }
    // Both formats give the same sheets, names and texts for the same workbook.
    void table()
    {
        QFETCH(QString, file);
        Workbook book;
        QVERIFY2(book.open(fixture(file)), qPrintable(book.errorString()));
        QCOMPARE(book.sheets(), (QStringList{QStringLiteral("订单"), QStringLiteral("Zulu"), QStringLiteral("Alpha")}));

        const QString orders = QStringLiteral("订单");
        QCOMPARE(book.columns(orders),
                 (QStringList{QStringLiteral("订单号"), QStringLiteral("F2"), QStringLiteral("收件人"),
                              QStringLiteral("F4"), QStringLiteral("实付"), QStringLiteral("付款日期"),
                              QStringLiteral("付款时间"), QStringLiteral("时刻"), QStringLiteral("已付")}));
        // The header row becomes the columns, so these are the sheet's following rows. A blank row
        // stays as nine empty texts, booleans read "True" or "False", 16-digit numbers keep every
        // digit, and a time-only value carries the day-zero date 1899-12-30.
        const QList<QStringList> expected = {
            {QStringLiteral("3100000000000000"), QStringLiteral("加急"), QStringLiteral("张三"),
             QStringLiteral("李四 先生"), QStringLiteral("19.9"), QStringLiteral("2024-03-15"),
             QStringLiteral("2024-03-15 13:45:30"), QStringLiteral("1899-12-30 12:30:00"), QStringLiteral("True")},
            {QStringLiteral("3100000000000001"), QString(), QStringLiteral("王五"), QStringLiteral("赵六"),
             QStringLiteral("-0.25"), QStringLiteral("2023-03-15"), QStringLiteral("2023-03-15 12:00:00"), QString(),
             QStringLiteral("False")},
            QStringList(9),
            {QStringLiteral("42"), QString(), QStringLiteral(" 末行 "), QString(), QStringLiteral("1234567.891"),
             QString(), QString(), QString(), QString()},
        };
        QCOMPARE(book.rows(orders), expected);

        QCOMPARE(book.columns(QStringLiteral("Alpha")), QStringList{QStringLiteral("编号")});
        QCOMPARE(book.rows(QStringLiteral("Alpha")), QList<QStringList>{QStringList{QStringLiteral("1")}});
        QCOMPARE(book.rows(QStringLiteral("Zulu")), QList<QStringList>{QStringList{QStringLiteral("z")}});
        // An unknown sheet name yields no rows and sets an error that names the sheet.
        QVERIFY(book.rows(QStringLiteral("nope")).isEmpty());
        QCOMPARE(book.errorString(), QStringLiteral("工作簿中没有工作表“nope”"));
    }

    void base1904_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QStringLiteral("dates1904.xlsx");
        QTest::newRow("xls") << QStringLiteral("dates1904.xls");
    }
    // The fixture uses the 1904 date system. Its serial must still read as the same calendar day,
    // so the date base has to come from the workbook rather than be assumed.
    void base1904()
    {
        QFETCH(QString, file);
        Workbook book;
        QVERIFY2(book.open(fixture(file)), qPrintable(book.errorString()));
        // value(0) gives an empty name if the book has no sheets. rows() then returns empty and
        // the comparison fails.
        QCOMPARE(book.rows(book.sheets().value(0)), QList<QStringList>{QStringList{QStringLiteral("2024-03-15")}});
    }

    // Excel 95 workbooks: texts in the workbook's code page, the rest as in later formats.
    void excel95()
    {
        Workbook book;
        QVERIFY2(book.open(fixture(QStringLiteral("orders95.xls"))), qPrintable(book.errorString()));
        QCOMPARE(book.sheets().size(), 3);
        QCOMPARE(book.sheets().at(1), QStringLiteral("Zulu"));
        const QList<QStringList> rows = book.rows(book.sheets().at(0));
        QCOMPARE(rows.size(), 4);
        const QStringList first = rows.at(0);
        QCOMPARE(first.size(), 9);
        QCOMPARE((QStringList{first[0], first[4], first[5], first[6], first[7], first[8]}),
                 (QStringList{QStringLiteral("3100000000000000"), QStringLiteral("19.9"), QStringLiteral("2024-03-15"),
                              QStringLiteral("2024-03-15 13:45:30"), QStringLiteral("1899-12-30 12:30:00"),
                              QStringLiteral("True")}));
        QCOMPARE(rows.at(3).at(2), QStringLiteral(" ?? "));
    }

    // The format comes from the first bytes, whatever the name says.
    void formatByContent()
    {
        // An .xlsx saved under an upper-case .XLS name must still open as .xlsx.
        const QString renamed = temp(QStringLiteral("a.XLS"));
        QVERIFY(QFile::copy(fixture(QStringLiteral("orders.xlsx")), renamed));
        Workbook book;
        QVERIFY2(book.open(renamed), qPrintable(book.errorString()));
        QCOMPARE(book.sheets().size(), 3);

        const QString text = temp(QStringLiteral("a.xls"));
        // Comma-separated text under an .xls name must be refused as not being a workbook.
        writeAll(text, "订单号,收件人\n1,张三\n");
        QVERIFY(!book.open(text));
        QCOMPARE(book.errorString(), QStringLiteral("文件不是Excel工作簿(.xls或.xlsx)"));
        // After a failed open, the sheets from the earlier successful open are gone.
        QVERIFY(book.sheets().isEmpty());

        QVERIFY(!book.open(temp(QStringLiteral("missing.xlsx"))));
        QCOMPARE(book.errorString(), QStringLiteral("文件无法读取，请确认文件存在且有读取权限"));
        // errorString() is fixed user-facing text, while errorDetail() carries the system's
        // reason.
        QVERIFY(!book.errorDetail().isEmpty()); // the system's own reason, for the log
    }

    void columnNames_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("names");
        // An empty header becomes "F" plus its 1-based position, here F2. "A" repeats "a"
        // regardless of case, so it is renamed by position to F4.
        QTest::newRow("empty and repeated") << QStringList{"a", "", "b", "A"} << QStringList{"a", "F2", "b", "F4"};
        // The generated F2 for column 2 is already taken by column 1, so a suffix is added, giving
        // F2_2.
        QTest::newRow("generated name taken") << QStringList{"F2", ""} << QStringList{"F2", "F2_2"};
        // A blank name is kept as given rather than treated as empty.
        QTest::newRow("blank kept") << QStringList{" "} << QStringList{" "};
    }
    void columnNames()
    {
        QFETCH(QStringList, header);
        QFETCH(QStringList, names);
        QCOMPARE(Workbook::columnNames(header), names);
    }

    void cellTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("base1904");
        QTest::addColumn<QString>("text");
        // A 16-digit order number must print all its digits, not in exponent form.
        QTest::newRow("order number") << 3100000000000000.0 << false << false << "3100000000000000";
        // 2^53 is the largest value up to which every integer is exact in a double, so it still
        // prints in full. 2^54 switches to 15 significant digits with an exponent:
        // 1.8014398509482E16.
        QTest::newRow("2^53") << 9007199254740992.0 << false << false << "9007199254740992";
        QTest::newRow("beyond 2^53") << 1.8014398509481984e16 << false << false << "1.8014398509482E16";
        QTest::newRow("price") << 19.9 << false << false << "19.9";
        // Negative zero prints as "0", without a sign.
        QTest::newRow("negative zero") << -0.0 << false << false << "0";
        QTest::newRow("first day") << 1.0 << true << false << "1900-01-01";
        QTest::newRow("before phantom day") << 59.0 << true << false << "1900-02-28";
        // Serial 60 is kept as 1900-02-29. Its neighbours therefore map as 59 → 1900-02-28 and 61
        // → 1900-03-01.
        QTest::newRow("phantom day") << 60.0 << true << false << "1900-02-29";
        QTest::newRow("after phantom day") << 61.0 << true << false << "1900-03-01";
        // A serial below 1 is a time only: 0.75 of a day is 18:00:00, shown on day zero,
        // 1899-12-30.
        QTest::newRow("time only") << 0.75 << true << false << "1899-12-30 18:00:00";
        // 0.9999999 of a day is within rounding of midnight. The value rounds up to day 45366 and
        // prints as a date alone.
        QTest::newRow("rounds to next day") << 45365.9999999 << true << false << "2024-03-15";
        // In the 1904 system, serial 0 is the first day itself.
        QTest::newRow("1904 day zero") << 0.0 << true << true << "1904-01-01";
        QTest::newRow("last day") << 2958465.0 << true << false << "9999-12-31";
        // Beyond 9999-12-31 there is no date to print, so the serial falls back to number text.
        // Negative serials do the same.
        QTest::newRow("past year 9999") << 2958466.0 << true << false << "2958466";
        QTest::newRow("negative date") << -1.5 << true << false << "-1.5";
    }
    void cellTexts()
    {
        QFETCH(double, value);
        QFETCH(bool, date);
        QFETCH(bool, base1904);
        QFETCH(QString, text);
        QCOMPARE(date ? dateText(value, base1904) : numberText(value), text);
    }

    void dateFormats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        QTest::newRow("date") << "yyyy/m/d" << true;
        QTest::newRow("chinese date") << "yyyy\"年\"m\"月\"d\"日\"" << true;
        // Elapsed-time brackets count as a date format. The [$-804] locale prefix is looked past,
        // and the hh:mm after it decides.
        QTest::newRow("elapsed hours") << "[h]" << true;
        QTest::newRow("locale prefix") << "[$-804]hh:mm" << true;
        // Letters inside quotes, after a backslash or after the fill "*" are literal, as is a
        // [Red] colour section. None of them makes a date format, and neither does "General".
        QTest::newRow("letters quoted") << "0.0\"days\"" << false;
        QTest::newRow("colour") << "[Red]0.00;[Blue]-0.00" << false;
        QTest::newRow("escaped") << "0\\d" << false;
        QTest::newRow("general") << "General" << false;
        QTest::newRow("fill") << "0*s" << false;
    }
    void dateFormats()
    {
        QFETCH(QString, code);
        QFETCH(bool, date);
        QCOMPARE(isDateFormatCode(code), date);
    }

    void xlsxCells()
    {
        const QString path = temp(QStringLiteral("cells.xlsx"));
        // Row 2 starts at B2 with shared strings 0 and 1. The next row has no r, so it is row 3,
        // and its cells without r follow one after another from B3.
        writeZip(path, workbookParts(sheetXml(
                           "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c></row>"
                           "<row><c r=\"B3\" t=\"inlineStr\"><is><t>内联</t></is></c><c t=\"str\"><f>A1</f><v>公式</v></c>"
                           "<c t=\"e\"><f>NA()</f><v>#N/A</v></c><c><f>1+1</f><v>2</v></c>"
                           "<c t=\"b\"><v>0</v></c><c t=\"d\"><v>2024-03-15T08:00:00</v></c></row>")));
        Workbook book;
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        QCOMPARE(book.sheets(), QStringList{QStringLiteral("S")});
        // The table starts at the first row and column that hold a value.
        QCOMPARE(book.columns(QStringLiteral("S")),
                 (QStringList{QStringLiteral("名"), QStringLiteral("富文 本"), QStringLiteral("F3"),
                              QStringLiteral("F4"), QStringLiteral("F5"), QStringLiteral("F6")}));
        // Each cell type reads to its text: an inline string, a formula's cached text or error, a
        // numeric formula's result, boolean 0 as "False", and an ISO date cell with its T turned
        // into a space.
        QCOMPARE(book.rows(QStringLiteral("S")),
                 QList<QStringList>{(QStringList{QStringLiteral("内联"), QStringLiteral("公式"), QStringLiteral("#N/A"),
                                                 QStringLiteral("2"), QStringLiteral("False"),
                                                 QStringLiteral("2024-03-15 08:00:00")})});
    }

    // Some generators write part names, and now and then relationship targets, with "\\":
    // such a workbook reads as the same one written with "/".
    void backslashPartNames()
    {
        Parts parts = workbookParts(sheetXml("<row><c t=\"s\"><v>0</v></c></row><row><c><v>7</v></c></row>"));
        for (auto &[name, data] : parts)
            name.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // parts[2] is the workbook relationships part. Its shared-strings target becomes a
        // dot-relative path with a backslash.
        parts[2].second.replace("Target=\"sharedStrings.xml\"", "Target=\".\\sharedStrings.xml\"");
        const QString path = temp(QStringLiteral("backslash.xlsx"));
        writeZip(path, parts);
        Workbook book;
        QVERIFY2(book.open(path), qPrintable(book.errorDetail()));
        QCOMPARE(book.sheets(), QStringList{QStringLiteral("S")});
        QCOMPARE(book.columns(QStringLiteral("S")), QStringList{QStringLiteral("名")});
        QCOMPARE(book.rows(QStringLiteral("S")), QList<QStringList>{QStringList{QStringLiteral("7")}});
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("text");   // for the operator
        QTest::addColumn<QString>("detail"); // for the log: the part, and what is wrong in it
        // Detail rows are matched with contains(), so a bare part name is enough when the reason
        // varies.
        const QString part = QStringLiteral("part xl/worksheets/sheet1.xml");
        const QString damaged = QStringLiteral("工作簿文件已损坏，无法读取");
        const auto rowOutside = [](const char *row) {
            return QStringLiteral("工作表的行号%1不在1至1048576之间").arg(QLatin1String(row));
        };
        QTest::newRow("dtd") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY x \"xx\">]><worksheet/>")
                             << "工作簿含有DTD或实体声明，不予读取" << part;
        // Only the prefix is fixed here; the text after the colon comes from the XML reader.
        QTest::newRow("broken xml") << sheetXml("<row><c><v>1</v></row>") << damaged << part + ": "; // and the XML reader's words
        QTest::newRow("missing shared string") << sheetXml("<row><c r=\"A1\" t=\"s\"><v>7</v></c></row>") << damaged
                                               << part + ": cell A1 names shared string 7";
        QTest::newRow("row past the limit") << sheetXml("<row r=\"1048577\"><c><v>1</v></c></row>")
                                            << rowOutside("1048577") << part;
        // XFE is column 24×676 + 6×26 + 5 = 16385, one past XFD, which is the last allowed column,
        // 16384.
        QTest::newRow("column past the limit") << sheetXml("<row><c r=\"XFE1\"><v>1</v></c></row>")
                                               << "工作表的列号16385不在1至16384之间" << part;
        QTest::newRow("bad reference") << sheetXml("<row><c r=\"1A\"><v>1</v></c></row>") << damaged
                                       << part + ": cell reference \"1A\"";
        // The sheet holds only two cells, but its table runs from A1 to XFD1048576. That is
        // 1048576 × 16384 cells, above the 2097152 limit; the empty detail matches any
        // errorDetail().
        QTest::newRow("table too large") << sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                                     "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")
                                         << "工作表的表格有1048576行16384列，超过2097152个单元格，不予读取" << QString();
        // Row numbers at the 64-bit extremes must be reported with their own digits, neither
        // wrapped nor clamped.
        QTest::newRow("row number at the lowest") << sheetXml("<row r=\"-9223372036854775808\"><c><v>1</v></c></row>")
                                                  << rowOutside("-9223372036854775808") << part;
        // The error names the first row, the one at the 64-bit maximum, rather than any number
        // derived from it for the row after.
        QTest::newRow("row number at the highest, then a row without one")
            << sheetXml("<row r=\"9223372036854775807\"/><row><c><v>1</v></c></row>") << rowOutside("9223372036854775807")
            << part;
        QTest::newRow("row 0") << sheetXml("<row r=\"0\"><c><v>1</v></c></row>") << rowOutside("0") << part;
        // A row without r takes the previous number plus one, here 1048577, which is out of range.
        QTest::newRow("a row without a number after the last row")
            << sheetXml("<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>") << rowOutside("1048577")
            << part;
        // 100 nested elements, on top of worksheet and sheetData, are well past the 64-level
        // limit.
        QTest::newRow("nested too deep") << sheetXml(QByteArray("<x>").repeated(100))
                                         << "工作簿的XML内容嵌套超过64层，不予读取" << part;
        // Builds 300 attributes on a single row element, above the 256 limit.
        QByteArray attributes = "<row r=\"1\"";
        for (int i = 0; i < 300; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("too many attributes") << sheetXml(attributes + "/>") << "工作簿的XML元素有超过256个属性，不予读取"
                                             << part;
        QTest::newRow("a text longer than a cell holds")
            << sheetXml("<row><c t=\"inlineStr\"><is><t>" + QByteArray(40000, 'x') + "</t></is></c></row>")
            << "工作簿中有一段文字长40000个字符，超过单元格能容纳的32767个" << part;
        // 2 << 20 is 2097152 bytes of digits in one value, twice the 1048576-byte limit. The
        // 40000-character text above is caught earlier, against the 32767-character cell limit.
        QTest::newRow("a text of 2 MB") << sheetXml("<row><c><v>" + QByteArray(2 << 20, '7') + "</v></c></row>")
                                        << "工作簿的XML中有一段文字或数值超过1048576字节，不予读取" << part;
    }
    // A damaged sheet says in Chinese why it cannot be read, and tells the log where.
    void damaged()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        const QString path = temp(QStringLiteral("damaged.xlsx"));
        writeZip(path, workbookParts(sheet));
        Workbook book;
        // The workbook part is sound, so open() succeeds; the sheet's damage only shows when
        // columns() reads it.
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        QVERIFY(book.columns(QStringLiteral("S")).isEmpty());
        QCOMPARE(book.errorString(), text);
        // contains() is used rather than equality, since the detail may go on past the expected
        // text.
        QVERIFY2(book.errorDetail().contains(detail), qPrintable(book.errorDetail()));
    }

    void hostileInBoundedTimeAndMemory_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QByteArray>("sharedStrings");
        QTest::addColumn<QString>("message"); // empty: read
        QTest::addColumn<int>("maxGrowthMb");
        // The largest table the limits let through, every cell a number (each its own text).
        QByteArray row = "<row>" + QByteArray("<c><v>1</v></c>").repeated(1024) + "</row>";
        // 2048 × 1024 is exactly 2097152 cells, the most the limit lets through. The first row is
        // the header, so 2047 rows come back.
        QTest::newRow("2048 x 1024 numbers") << sheetXml(row.repeated(2048)) << kSharedStrings << QString() << 500;
        row = "<row>" + QByteArray("<c><v>1</v></c>").repeated(600) + "</row>";
        // 4096 × 600 is 2457600 cells, past the limit, so the sheet must be refused.
        QTest::newRow("4096 x 600 numbers, past the cells") << sheetXml(row.repeated(4096)) << kSharedStrings
                                                            << "工作表中有值的单元格超过2097152个，不予读取" << 400;
        // 8000000 empty entries against a limit of 2097152 shared strings.
        QTest::newRow("8 million empty shared strings")
            << sheetXml("<row><c t=\"s\"><v>0</v></c></row>")
            << "<sst>" + QByteArray("<si/>").repeated(8000000) + "</sst>" << "工作簿共享的文字超过2097152段，不予读取" << 100;
        QTest::newRow("5 million nested elements") << sheetXml(QByteArray("<x>").repeated(5000000)) << kSharedStrings
                                                   << "嵌套超过64层" << 100;
        QByteArray attributes = "<row r=\"1\"";
        for (int i = 0; i < 50000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("50,000 attributes") << sheetXml(attributes + "/>") << kSharedStrings
                                           << "超过256个属性" << 100;
        // 64 << 20 is 64 MB of digits in a single number.
        QTest::newRow("one text of 64 MB") << sheetXml("<row><c><v>" + QByteArray(64 << 20, '7') + "</v></c></row>")
                                           << kSharedStrings << "超过1048576字节" << 100;
    }
    // Small files that would take gigabytes or minutes: read in a child process, each refused (or
    // read) within its time and memory.
    void hostileInBoundedTimeAndMemory()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QByteArray, sharedStrings);
        QFETCH(QString, message);
        QFETCH(int, maxGrowthMb);
        const QString path = temp(QStringLiteral("hostile.xlsx"));
        Parts parts = workbookParts(sheet);
        // Index 3 is the shared-strings part.
        parts[3].second = sharedStrings;
        writeZip(path, parts);
        // The large inputs are released before the child runs; the file on disk is all the child
        // needs.
        sheet.clear();
        sharedStrings.clear();
        parts.clear();
        // The child returns what it read as bytes: either the error text or the count of data
        // rows.
        const ChildRun run = runInChild(
            [&] {
                Workbook book;
                if (!book.open(path))
                    return book.errorString().toUtf8();
                const QList<QStringList> rows = book.rows(QStringLiteral("S"));
                return rows.isEmpty() ? book.errorString().toUtf8() : QByteArray::number(rows.size());
            },
            180000);
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        const QString got = QString::fromUtf8(run.output);
        // An empty message means the table must read through with exactly 2047 rows. Otherwise the
        // output only has to contain the message's key words.
        QVERIFY2(message.isEmpty() ? got == QLatin1String("2047") : got.contains(message), qPrintable(got));
        // Memory growth is checked only where ChildRun can measure it. maxGrowthMb << 20 gives the
        // limit in bytes.
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < qint64(maxGrowthMb) << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    void refused()
    {
        // One Workbook is reused, so each open() must replace whatever the previous case left
        // behind.
        Workbook book;

        // A sheet part that declares 2 GB is refused before anything is unpacked.
        QString path = temp(QStringLiteral("bomb.xlsx"));
        // The entries are stored, so the declared size describes the XML bytes themselves.
        writeZip(path, workbookParts(sheetXml("<row><c><v>1</v></c></row>")), true);
        QByteArray zip = readAll(path);
        // 2 GB is written into both headers, which is over the 1 GB limit on the unpacked
        // workbook.
        declareSize(&zip, "xl/worksheets/sheet1.xml", 0x80000000u);
        writeAll(path, zip);
        QVERIFY(!book.open(path));
        QCOMPARE(book.errorString(), QStringLiteral("工作簿解压后大于1 GB，不予读取"));

        // A part that unpacks to more than it declares is cut off.
        writeZip(path, workbookParts(sheetXml("<row><c><v>1</v></c></row>")), true);
        zip = readAll(path);
        // 20 bytes is less than the real sheet, so the read stops mid-XML. The sheet reads as
        // damaged, while open() still succeeds on the other parts.
        declareSize(&zip, "xl/worksheets/sheet1.xml", 20);
        writeAll(path, zip);
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        QVERIFY(book.rows(QStringLiteral("S")).isEmpty());
        QCOMPARE(book.errorString(), QStringLiteral("工作簿文件已损坏，无法读取"));
        QVERIFY2(book.errorDetail().contains(QStringLiteral("sheet1.xml")), qPrintable(book.errorDetail()));

        // An archive that is no workbook.
        writeZip(path, {{QStringLiteral("readme.txt"), "hello"}});
        QVERIFY(!book.open(path));
        QCOMPARE(book.errorString(), QStringLiteral("文件不是Excel工作簿(.xls或.xlsx)"));

        // A DTD in the workbook part itself.
        Parts parts = workbookParts(sheetXml(""));
        // An external DTD reference is refused just like an inline one, and the detail names the
        // workbook part.
        parts[1].second = "<?xml version=\"1.0\"?><!DOCTYPE workbook SYSTEM \"http://example.invalid/x.dtd\"><workbook/>";
        writeZip(path, parts);
        QVERIFY(!book.open(path));
        QCOMPARE(book.errorString(), QStringLiteral("工作簿含有DTD或实体声明，不予读取"));
        QVERIFY2(book.errorDetail().contains(QStringLiteral("xl/workbook.xml")), qPrintable(book.errorDetail()));

        // A cut .xls: its container no longer holds together.
        const QString cut = temp(QStringLiteral("cut.xls"));
        // 600 bytes keeps the start of the file, so it is still taken as .xls but fails inside the
        // compound file, as the detail prefix shows.
        writeAll(cut, readAll(fixture(QStringLiteral("orders.xls"))).left(600));
        QVERIFY(!book.open(cut));
        QCOMPARE(book.errorString(), QStringLiteral("工作簿文件已损坏，无法读取"));
        QVERIFY2(book.errorDetail().startsWith(QStringLiteral("compound file: ")), qPrintable(book.errorDetail()));

        // Files above 200 MB are not read at all.
        const QString big = temp(QStringLiteral("big.xlsx"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Starting with the zip local header signature makes the file look like an .xlsx, so the
        // refusal must come from its size alone.
        file.write("PK\x03\x04", 4);
        // Resizes the file to 200 MB plus one byte: 209715201, one byte over the limit.
        QVERIFY(file.resize(200LL * 1024 * 1024 + 1));
        file.close();
        QVERIFY(!book.open(big));
        QCOMPARE(book.errorString(), QStringLiteral("文件大于200 MB，不予读取"));
        QFile::remove(big);
    }

    // Password-protected workbooks say so instead of showing garbage.
    void encrypted()
    {
        Workbook book;
        const QByteArray xls = readAll(fixture(QStringLiteral("orders.xls")));

        // An .xls whose workbook stream carries a password record.
        QByteArray withPassword = xls;
        // The byte pattern must be found in the fixture or the test stops. The patch then writes
        // at a fixed offset past it.
        const qsizetype bof = withPassword.indexOf(QByteArray::fromHex("0908100000060500"));
        QVERIFY(bof >= 0);
        qToLittleEndian<quint16>(0x002F, withPassword.data() + bof + 4 + 16);
        QString path = temp(QStringLiteral("password.xls"));
        writeAll(path, withPassword);
        QVERIFY(!book.open(path));
        QCOMPARE(book.errorString(), QStringLiteral("工作簿设有打开密码，无法读取"));

        // A protected .xlsx: the package travels encrypted inside a compound file.
        QByteArray container = xls;
        // The workbook stream's name as UTF-16LE with its terminator, 18 bytes, as a compound file
        // directory entry stores it.
        const QByteArray name = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0\0\0", 18);
        const qsizetype entry = container.indexOf(name);
        QVERIFY(entry >= 0);
        const QString encrypted = QStringLiteral("EncryptedPackage");
        // Writes "EncryptedPackage" over the entry name, one little-endian 16-bit unit per
        // character plus the terminating zero.
        for (int i = 0; i <= encrypted.size(); ++i)
            qToLittleEndian<quint16>(i < encrypted.size() ? encrypted.at(i).unicode() : 0, container.data() + entry + 2 * i);
        // The entry's name length in bytes follows the 64-byte name area: 2 × (16 + 1) = 34.
        qToLittleEndian<quint16>(quint16(2 * (encrypted.size() + 1)), container.data() + entry + 0x40);
        path = temp(QStringLiteral("protected.xlsx"));
        // The file is named .xlsx but holds a compound file. The format comes from content, and
        // the encrypted package is reported as a password.
        writeAll(path, container);
        QVERIFY(!book.open(path));
        QCOMPARE(book.errorString(), QStringLiteral("工作簿设有打开密码，无法读取"));
    }

    // Cut and bit-flipped copies of the fixtures end in texts or an error, never in a crash
    // or a hang. The stored copy of the .xlsx lets the damage reach the XML.
    void fuzz()
    {
        const QString stored = temp(QStringLiteral("stored.xlsx"));
        // Unpacks the fixture and repacks every entry stored, so flipped bits land in the XML
        // rather than in deflate data.
        writeZip(stored, unpack(fixture(QStringLiteral("orders.xlsx"))), true);
        const QList<QByteArray> originals = {readAll(fixture(QStringLiteral("orders.xls"))),
                                             readAll(fixture(QStringLiteral("orders.xlsx"))), readAll(stored),
                                             readAll(fixture(QStringLiteral("orders95.xls")))};
        // A fixed seed means every run makes the same damaged copies, so a failing round can be
        // replayed.
        QRandomGenerator random(20240315);
        const QString path = temp(QStringLiteral("fuzz.bin"));
        for (const QByteArray &original : originals) {
            QVERIFY(!original.isEmpty());
            for (int round = 0; round < 150; ++round) {
                QByteArray copy = original;
                if (round % 3 == 0) {
                    // Every third round cuts the file at a random length, from 0 up to one byte
                    // short of whole.
                    copy.truncate(random.bounded(copy.size()));
                } else {
                    // The other rounds alternate between 1 to 4 and 1 to 64 flips. Each flip
                    // toggles one random bit of one random byte.
                    const int flips = 1 + random.bounded(round % 3 == 1 ? 4 : 64);
                    for (int i = 0; i < flips; ++i)
                        copy[random.bounded(copy.size())] ^= char(1 << random.bounded(8));
                    // Keep the first bytes, so that the damage reaches past the sniffing.
                    copy.replace(0, 4, original.left(4));
                }
                writeAll(path, copy);
                readEverything(path);
                // Once a check has failed, this logs the round number. Later rounds log too, since
                // the failed state stays set.
                if (QTest::currentTestFailed())
                    qWarning("fuzz round %d failed", round);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
