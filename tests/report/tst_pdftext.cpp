/*
 * Checks the PDF text-mapping repair in two ways: preferredCharacter on single code points, and
 * repairPdfTextMapping on small PDFs assembled in memory. The helpers wrap a CMap body in a
 * complete PDF, so each case builds the input and the expected result the same way. After the
 * repair, which works on the buffer in place, the two are compared byte for byte. A map that
 * cannot be rewritten code by code, a compressed map and data that is not a whole PDF must all
 * come back unchanged.
 */
#include "report/ReportPdfText.h"

#include <QtTest>

namespace {

// A PDF laid out as Qt writes one: numbered objects, a plain-text ToUnicode map, a classic
// cross-reference table with the objects' offsets.
QByteArray pdfWithMap(const QByteArray &cmap, const QByteArray &filter = QByteArray())
{
    // Object 2 is a Type0 font whose ToUnicode entry points at object 3. When a filter is given it
    // is spliced into the stream dictionary, so the stream claims to be compressed while its bytes
    // stay plain text.
    QList<QByteArray> objects{
        "<< /Type /Catalog >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /NotoSerifCJKsc-Regular /ToUnicode 3 0 R>>",
        "<< /Length " + QByteArray::number(cmap.size()) + filter + " >>\nstream\n" + cmap + "\nendstream",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    // Objects are numbered from 1. Each offset is recorded before its object is appended, so it is
    // the byte position of that object's "N 0 obj" line, which is what the cross-reference table
    // needs.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table starts at object 0, the head of the free list, so it has objects.size() + 1
    // entries: 4 here, the same as /Size 4 in the trailer.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Every entry is a 10-digit zero-padded offset: an object at byte 9 is written as 0000000009.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref holds the byte offset of the "xref" keyword, recorded before the table was
    // written.
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray cmapWith(const QByteArray &ranges)
{
    // One codespace range covers all two-byte codes; the given bf sections go between it and
    // endcmap.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n<0000> <FFFF>\n"
           "endcodespacerange\n" + ranges + "endcmap\nend\nend";
}

} // namespace

class TestPdfText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void preferredCharacters_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("preferred"); // 0: stays
        // Radical and compatibility forms map to the ordinary character in the second column; an
        // ideograph, a bullet and a digit are already what they should be.
        QTest::newRow("Kangxi radical small") << 0x2F29 << 0x5C0F;
        QTest::newRow("Kangxi radical mouth") << 0x2F1D << 0x53E3;
        QTest::newRow("simplified gate radical") << 0x2ED4 << 0x95E8;
        QTest::newRow("em space") << 0x2003 << 0x3000;
        QTest::newRow("left angle bracket") << 0x2329 << 0x3008;
        QTest::newRow("ideograph") << 0x5C0F << 0;
        QTest::newRow("bullet") << 0x2022 << 0;
        QTest::newRow("digit") << 0x31 << 0;
    }
    void preferredCharacters()
    {
        QFETCH(int, code);
        QFETCH(int, preferred);
        // Codes are passed as char16_t, so every row must stay within the Basic Multilingual
        // Plane.
        QCOMPARE(int(preferredCharacter(char16_t(code))), preferred);
    }

    void rewritesTheMapInPlace_data()
    {
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("filter");
        // With an array destination each code has its own target, so each entry is replaced on its
        // own. The two radical entries change, the digit stays, and the brackets and spacing are
        // kept as written.
        QTest::newRow("array") << QByteArray("2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0003> [<2F29> <0031> <2ED4> ]\nendbfrange\n")
                               << QByteArray("2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0003> [<5C0F> <0031> <95E8> ]\nendbfrange\n")
                               << QByteArray();
        QTest::newRow("single") << QByteArray("1 beginbfrange\n<0004> <0004> <2003>\nendbfrange\n")
                                << QByteArray("1 beginbfrange\n<0004> <0004> <3000>\nendbfrange\n") << QByteArray();
        // A run of consecutive codes cannot be rewritten code by code: left as it is.
        QTest::newRow("run") << QByteArray("1 beginbfrange\n<0005> <0006> <2F29>\nendbfrange\n")
                             << QByteArray("1 beginbfrange\n<0005> <0006> <2F29>\nendbfrange\n") << QByteArray();
        // A bfchar entry is rewritten like a range of one code.
        QTest::newRow("char") << QByteArray("1 beginbfchar\n<0007> <2F1D>\nendbfchar\n")
                              << QByteArray("1 beginbfchar\n<0007> <53E3>\nendbfchar\n") << QByteArray();
        // The same text map, but the dictionary declares FlateDecode, so the stream is not taken
        // as plain text and nothing is rewritten.
        QTest::newRow("compressed map") << QByteArray("1 beginbfchar\n<0007> <2F1D>\nendbfchar\n")
                                        << QByteArray("1 beginbfchar\n<0007> <2F1D>\nendbfchar\n")
                                        << QByteArray(" /Filter /FlateDecode");
    }
    void rewritesTheMapInPlace()
    {
        QFETCH(QByteArray, ranges);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, filter);
        QByteArray pdf = pdfWithMap(cmapWith(ranges), filter);
        // Each replacement has the same length, four hex digits, so /Length and every offset in
        // the table still hold. That is why the expected PDF can be built by the same helper.
        repairPdfTextMapping(pdf);
        QCOMPARE(pdf, pdfWithMap(cmapWith(expected), filter));
    }

    void leavesOtherDataAlone()
    {
        // Three inputs: empty data, text that names a ToUnicode reference without being a PDF, and
        // a real PDF cut short by 30 bytes, which loses its startxref offset and end-of-file
        // marker.
        for (QByteArray data : {QByteArray(), QByteArray("not a pdf /ToUnicode 3 0 R"),
                                pdfWithMap(cmapWith("1 beginbfchar\n<0007> <2F1D>\nendbfchar\n")).chopped(30)}) {
            const QByteArray before = data;
            repairPdfTextMapping(data);
            QCOMPARE(data, before);
        }
    }
};

QTEST_MAIN(TestPdfText)
#include "tst_pdftext.moc"
