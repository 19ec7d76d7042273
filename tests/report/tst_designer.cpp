/*
 * Qt Test suite that drives the template designer through its document, canvas, geometry panel and
 * window, using a waybill-like fixture that holds content the engine does not model. Each test
 * checks the bytes the engine writes, so an edit must change only the attributes it targets, and
 * undo must restore the exact original text. Bench writes the fixture to a temporary file, opens
 * it in a DesignerDocument and puts a shown canvas over it, then sends synthetic mouse and key
 * events addressed in paper coordinates. ScriptedDesignerPrompts replaces the dialogs with
 * recorded notices and scripted answers. NoDacOverride lets the save-failure test fail as root
 * too.
 */
#include "report/ReportLayout.h"
#include "report/designer/DesignerCanvas.h"
#include "report/designer/DesignerDocument.h"
#include "report/designer/DesignerEdits.h"
#include "report/designer/DesignerGeometryPanel.h"
#include "report/designer/TemplateDesigner.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildPaths.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A waybill-like template with what the engine does not know: a namespace and a prefixed attribute,
// script text, the Datasets list, an unknown component and unknown attributes.
const char *const kFixture = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.0" ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;  memo1.Visible := True;&#13;&#10;end." xmlns:v="urn:vendor">
  <Datasets>
    <item DataSet="买家" DataSetName="买家"/>
  </Datasets>
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" v:Extra="kept">
    <TfrxPageHeader Name="PageHeader1" Height="75.5906" Top="18.89765" Width="718.1107">
      <TfrxMemoView Name="memo1" Left="94.4882" Top="7.55906" Width="151.1812" Height="18.89765" Font.Name="宋体" Font.Height="-13" Text="[买家.&quot;姓名&quot;]" Custom="x"/>
      <TfrxLineView Name="line1" Left="0" Top="60" Width="200" Height="0" Frame.Typ="4"/>
      <TfrxGaugeView Name="gauge1" Left="400" Top="10" Width="50" Height="30" Needle="7"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Height="113.3859" Top="132.28355" Width="718.1107" DataSetName="买家">
      <TfrxMemoView Name="memo2" Left="10" Top="10" Width="100" Height="20" Text="收件人"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

// The fixture as the engine writes it, so that byte comparisons show edits only.
QByteArray fixtureBytes()
{
    // The fixture is loaded and written back once, so later comparisons are against the engine's
    // own serialisation; a load failure yields an empty array.
    ReportTemplate t;
    if (!t.loadFromData(kFixture))
        return {};
    return t.toData();
}

// The fixture bytes with some attributes set, as an edit should leave the file.
QByteArray fixtureWith(const QList<std::tuple<QString, QString, QString>> &attributes)
{
    // Starts from the engine-written bytes rather than kFixture, so only the listed attributes can
    // differ from fixtureBytes().
    ReportTemplate t;
    t.loadFromData(fixtureBytes());
    for (const auto &[object, name, value] : attributes)
        t.findObject(object).setAttribute(name, value);
    return t.toData();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty, which never equals a non-empty expected
    // result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Succeeds only when every byte was written; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Stands in for the designer's dialogs: every notice and question text is recorded, and the
// file-name prompts return whatever the test stored beforehand.
struct ScriptedDesignerPrompts : DesignerPrompts
{
    QStringList notices;
    QStringList questions;
    QList<bool> answers;
    QString openName;
    QString saveName;

    void notice(QWidget *, const QString &text, const QString &) override { notices.append(text); }
    bool yesNo(QWidget *, const QString &text, const QString &) override
    {
        questions.append(text);
        // Answers are consumed in order; when the script runs out, the question is answered No.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QString openFileName(QWidget *, const QString &, const QString &) override { return openName; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return saveName; }
};

// Root writes into any folder; while this lives, the process does not pass over folder permissions.
class NoDacOverride
{
public:
    // Does nothing unless the process runs as root and the current capabilities can be read;
    // otherwise the permission checks already apply.
    NoDacOverride()
    {
        if (geteuid() != 0 || !get())
            return;
        // Copies both saved words and clears only the effective bits, so the permitted set still
        // allows the destructor to restore them.
        __user_cap_data_struct changed[2] = {m_saved[0], m_saved[1]};
        // All three capabilities are numbered below 32, so they live in the first data word;
        // together they would let root write, search or chmod the read-only folder regardless of
        // its modes.
        changed[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        // m_active records whether the drop took effect, so the destructor restores only a change
        // that was actually made.
        m_active = set(changed);
    }
    ~NoDacOverride()
    {
        // Restores the capabilities captured in get(), returning root's usual override when the
        // scope ends.
        if (m_active)
            set(m_saved);
    }

private:
    bool get()
    {
        // Version 3 of the capability interface uses two data structs (64 capability bits), which
        // is why m_saved has two entries; pid 0 means this thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &header, m_saved) == 0;
    }
    static bool set(__user_cap_data_struct *data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &header, data) == 0;
    }
    // Filled by get(); zeroed until then.
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

// A document with the fixture loaded from a file of its own, and a canvas over it at 100 %.
struct Bench
{
    // Owns the temporary folder; the document's file is deleted with the Bench.
    QTemporaryDir dir;
    QString path;
    DesignerDocument document;
    std::unique_ptr<DesignerCanvas> canvas;

    Bench()
    {
        path = dir.filePath(QStringLiteral("waybill.fr3"));
        // The file holds the engine-written fixture, so an unmodified save must reproduce it byte
        // for byte.
        writeFile(path, fixtureBytes());
        QString error;
        if (!document.open(path, &error))
            qWarning() << error;
        // Created after the document is open, so the canvas starts from the loaded template.
        canvas = std::make_unique<DesignerCanvas>(&document);
        // Large enough that the page header and master data band are inside the viewport when the
        // mouse events arrive.
        canvas->resize(1000, 1300);
        canvas->show();
    }

    ReportElement object(const QString &name) const { return document.reportTemplate().findObject(name); }
    QRectF rectOf(const QString &name) const
    {
        const ReportElement e = document.reportTemplate().findObject(name);
        // Falls back to a band when no object has the name, so test rows can address bands such as
        // PageHeader1 the same way as objects.
        return document.geometry().rectOf(e ? e : document.reportTemplate().findBand(name));
    }
    QByteArray data() const { return document.reportTemplate().toData(); }

    void mouse(QEvent::Type type, const QPointF &paper, Qt::KeyboardModifiers modifiers = {})
    {
        // The point is given on the paper and converted to viewport pixels, so the helpers work at
        // any zoom.
        const QPointF at = canvas->viewportPos(paper);
        // A release reports no buttons held, while press and move report the left button down, as
        // real input would.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(canvas->viewport(), &event);
    }
    // Presses at a point on the paper, moves by pixels on screen in a few steps and releases.
    void drag(const QPointF &paper, const QPoint &pixels, Qt::KeyboardModifiers modifiers = {})
    {
        // The screen start is taken once; every step is an offset from it in pixels, converted
        // back to paper.
        const QPoint from = canvas->viewportPos(paper);
        mouse(QEvent::MouseButtonPress, paper, modifiers);
        for (int step = 1; step <= 4; ++step)
            mouse(QEvent::MouseMove, canvas->paperPos(from + pixels * step / 4), modifiers);
        mouse(QEvent::MouseButtonRelease, canvas->paperPos(from + pixels), modifiers);
    }
    void click(const QPointF &paper, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, paper, modifiers);
        mouse(QEvent::MouseButtonRelease, paper, modifiers);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // Key events go to the canvas widget itself, not its viewport.
        QApplication::sendEvent(canvas.get(), &event);
    }
};

using Attributes = QList<std::tuple<QString, QString, QString>>;

} // namespace

// Registers the tuple list so it can be a QTest data column.
Q_DECLARE_METATYPE(Attributes)

class TestDesigner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unchangedTemplateSavesAsLoaded()
    {
        Bench b;
        // A freshly opened document counts as unmodified.
        QVERIFY(!b.document.isModified());
        QVERIFY(b.document.save());
        // Saving without edits must write the engine's bytes unchanged.
        QCOMPARE(fileBytes(b.path), fixtureBytes());
        const QByteArray saved = fileBytes(b.path);
        // Each string is content the engine does not model: a prefixed attribute, an unknown
        // component and its attribute, script text, the Datasets list and an unknown memo
        // attribute.
        for (const char *kept : {"v:Extra=\"kept\"", "TfrxGaugeView", "Needle=\"7\"", "memo1.Visible", "<Datasets>", "Custom=\"x\""})
            QVERIFY2(saved.contains(kept), kept);
    }

    void sampleTemplatesChangeOnlyTheEditedLine_data()
    {
        QTest::addColumn<QString>("sample");
        for (const char *name : {"waybill_sample", "packing_a4", "pos58"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void sampleTemplatesChangeOnlyTheEditedLine()
    {
        QFETCH(QString, sample);
        // VANTOREL_SOURCE_DIR comes from BuildPaths.h and points at the source tree's shipped
        // templates.
        const QString source = QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/") + sample + QStringLiteral(".fr3");
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.fr3"));
        DesignerDocument document;
        QString error;
        QVERIFY2(document.open(source, &error), qPrintable(error));
        QVERIFY2(document.saveAs(copy, &error), qPrintable(error));
        const QList<QByteArray> original = fileBytes(source).split('\n');
        // Saving under another name must reproduce the shipped file line for line.
        QCOMPARE(fileBytes(copy).split('\n'), original);

        ReportElement text;
        // Picks the first Text element in allObjects() order; later elements are skipped once one
        // is found.
        for (const ReportElement &e : document.reportTemplate().allObjects())
            if (!text && e.kind() == ReportElementKind::Text)
                text = e;
        QVERIFY(text);
        // Moves it 1 mm right through the document's millimetre setter, which converts to the
        // template's units.
        QVERIFY(document.setFieldMm({text}, QStringLiteral("Left"), DesignerUnits::toMm(text.left()) + 1));
        QVERIFY(document.save(&error));
        const QList<QByteArray> saved = fileBytes(copy).split('\n');
        // Equal line counts with exactly one differing line show that the edit rewrote only the
        // line holding that object.
        QCOMPARE(saved.size(), original.size());
        QStringList changed;
        for (qsizetype i = 0; i < saved.size(); ++i)
            if (saved[i] != original[i])
                changed.append(QString::fromUtf8(saved[i]));
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.first().contains(QStringLiteral("Name=\"%1\"").arg(text.name())));
    }

    void mouseEditsChangeOnlyTheirAttributes_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("press"); // object and where on it
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<Attributes>("expected");
        // At 100 % one screen pixel is one template unit: 94.4882 + 19 = 113.4882.
        QTest::newRow("drag a text 19 px") << 100 << "" << "memo1:center" << QPoint(19, 0)
                                           << Attributes{{"memo1", "Left", "113.4882"}};
        // At 200 % pixels are halved: 38 px moves Left by 19 to 113.4882, and -10 px moves Top by
        // -5 from 7.55906 to 2.55906, written as 2.5591.
        QTest::newRow("drag at 200 %") << 200 << "" << "memo1:center" << QPoint(38, -10)
                                       << Attributes{{"memo1", "Left", "113.4882"}, {"memo1", "Top", "2.5591"}};
        // Only the horizontal part resizes from the right handle: Width 151.1812 + 15 = 166.1812,
        // and the 7 px down is ignored.
        QTest::newRow("right handle") << 100 << "memo1" << "memo1:right" << QPoint(15, 7)
                                      << Attributes{{"memo1", "Width", "166.1812"}};
        // Top-left handle: Left 94.4882 - 4 = 90.4882 with Width 151.1812 + 4 = 155.1812; Top
        // 7.55906 + 2 = 9.55906 to 9.5591, and Height 18.89765 - 2 = 16.89765 to 16.8977.
        QTest::newRow("top-left handle") << 100 << "memo1" << "memo1:topleft" << QPoint(-4, 2)
                                         << Attributes{{"memo1", "Left", "90.4882"}, {"memo1", "Width", "155.1812"},
                                                       {"memo1", "Top", "9.5591"}, {"memo1", "Height", "16.8977"}};
        // A drag on the line's bottom handle writes nothing, so its zero Height stays.
        QTest::newRow("line keeps zero height") << 100 << "line1" << "line1:bottom" << QPoint(0, 12) << Attributes{};
        // Dragging the band's lower edge down 20 px raises Height from 75.5906 to 95.5906.
        QTest::newRow("band lower edge") << 100 << "" << "PageHeader1:bottom" << QPoint(0, 20)
                                         << Attributes{{"PageHeader1", "Height", "95.5906"}};
        // A 1 px movement counts as a click and must not write any attribute.
        QTest::newRow("click without moving") << 100 << "" << "memo1:center" << QPoint(1, 1) << Attributes{};
    }

    void mouseEditsChangeOnlyTheirAttributes()
    {
        QFETCH(int, zoom);
        QFETCH(QString, select);
        QFETCH(QString, press);
        QFETCH(QPoint, pixels);
        QFETCH(Attributes, expected);
        Bench b;
        b.canvas->setZoom(zoom);
        if (!select.isEmpty())
            b.document.setSelection({b.object(select)});
        const QString name = press.section(QLatin1Char(':'), 0, 0);
        const QString where = press.section(QLatin1Char(':'), 1);
        const QRectF r = b.rectOf(name);
        // Chooses the press point on the rectangle from the row's suffix: center, middle of the
        // right edge, bottom edge, or the top-left corner for anything else.
        const QPointF at = where == QLatin1String("center") ? r.center()
                           : where == QLatin1String("right") ? QPointF(r.right(), r.center().y())
                           : where == QLatin1String("bottom") ? QPointF(r.center().x() + (name.startsWith(QLatin1String("Page")) ? 200 : 0), r.bottom())
                                                              : r.topLeft();
        b.drag(at, pixels);
        QCOMPARE(b.data(), fixtureWith(expected));
        // The document is modified exactly when some attribute changed; an empty expectation means
        // no undo command should mark it.
        QCOMPARE(b.document.isModified(), !expected.isEmpty());
        b.document.undoStack()->undo();
        // One undo step must remove the whole drag, however many moves it contained.
        QCOMPARE(b.data(), fixtureBytes());
    }

    void undoPutsBackTheExactText()
    {
        Bench b;
        const ReportElement memo = b.object(QStringLiteral("memo1"));
        b.document.setSelection({memo});
        b.key(Qt::Key_Right);
        // The arrow key moves one unit: 94.4882 becomes 95.4882.
        QCOMPARE(memo.attribute(QStringLiteral("Left")), QStringLiteral("95.4882"));
        b.key(Qt::Key_Down, Qt::ShiftModifier);
        // Shift with an arrow resizes instead: Height 18.89765 + 1 = 19.89765, written as 19.8977.
        QCOMPARE(memo.attribute(QStringLiteral("Height")), QStringLiteral("19.8977"));
        b.document.undoStack()->undo();
        b.document.undoStack()->undo();
        QCOMPARE(memo.attribute(QStringLiteral("Left")), QStringLiteral("94.4882"));
        // Undo restores the original five-decimal text, not the rounded value the edit wrote.
        QCOMPARE(memo.attribute(QStringLiteral("Height")), QStringLiteral("18.89765"));
        // Undoing back to the load state clears the modified flag.
        QVERIFY(!b.document.isModified());
        b.document.undoStack()->redo();
        QCOMPARE(memo.attribute(QStringLiteral("Left")), QStringLiteral("95.4882"));
    }

    void structuralEditsUndoToTheSameFile_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("delete an object") << "delete memo2";
        // Deleting a band must also remove its child objects and bring them all back on undo.
        QTest::newRow("delete a band with its objects") << "delete PageHeader1";
        QTest::newRow("delete several") << "delete memo1 line1 MasterData1";
        QTest::newRow("move into another band") << "reparent memo1 MasterData1";
        QTest::newRow("insert") << "insert MasterData1";
    }

    void structuralEditsUndoToTheSameFile()
    {
        QFETCH(QString, edit);
        Bench b;
        const QStringList words = edit.split(QLatin1Char(' '));
        auto element = [&](const QString &name) {
            const ReportElement e = b.object(name);
            // Looks up an object first and falls back to a band, as Bench::rectOf does.
            return e ? e : b.document.reportTemplate().findBand(name);
        };
        if (words[0] == QLatin1String("delete")) {
            QList<ReportElement> selection;
            for (const QString &name : words.mid(1))
                selection.append(element(name));
            b.document.setSelection(selection);
            // Delete acts on the whole selection, which may mix objects and bands.
            b.key(Qt::Key_Delete);
            for (const QString &name : words.mid(1))
                QVERIFY(!element(name));
        } else if (words[0] == QLatin1String("reparent")) {
            QVERIFY(b.document.moveToParent(element(words[1]), element(words[2]), QStringLiteral("移动")));
            QCOMPARE(element(words[1]).parent(), element(words[2]));
        } else {
            auto memo = std::make_unique<ReportNode>(ReportNode::Kind::Element, QStringLiteral("TfrxMemoView"));
            // memo1 and memo2 already exist, so the free name for the prefix is expected to be
            // memo3.
            memo->setAttribute(QStringLiteral("Name"), b.document.freeName(QStringLiteral("memo")));
            QVERIFY(b.document.insertElement(element(words[1]), std::move(memo), QStringLiteral("插入")));
            QVERIFY(b.object(QStringLiteral("memo3")));
        }
        const QByteArray done = b.data();
        // Each edit must change the bytes, otherwise the undo comparison below would prove
        // nothing.
        QVERIFY(done != fixtureBytes());
        // What is saved loads again and keeps the engine's checks.
        ReportTemplate reloaded;
        QVERIFY(reloaded.loadFromData(done));
        b.document.undoStack()->undo();
        QCOMPARE(b.data(), fixtureBytes());
        b.document.undoStack()->redo();
        // Redo must reproduce the edited bytes exactly, not an equivalent tree.
        QCOMPARE(b.data(), done);
    }

    void droppedIntoTheBandBelowPrintsWhereDropped()
    {
        Bench b;
        const ReportElement memo = b.object(QStringLiteral("memo1"));
        const QRectF before = b.rectOf(QStringLiteral("memo1"));
        // At 100 % this moves memo1 30 units left and 80 down, which takes its center out of the
        // page header and into MasterData1.
        b.drag(before.center(), QPoint(-30, 80));
        const ReportElement band = b.document.reportTemplate().findBand(QStringLiteral("MasterData1"));
        QCOMPARE(memo.parent(), band);
        const QPointF dropped = before.topLeft() + QPointF(-30, 80);
        // The paper position after the drop must equal the dragged offset, though the object now
        // belongs to another band.
        QVERIFY(qAbs(b.rectOf(QStringLiteral("memo1")).top() - dropped.y()) < 1e-3);

        MemoryDataProvider provider;
        // One record whose 姓名 field fills memo1's expression [买家."姓名"].
        provider.datasets[QStringLiteral("买家")] = {{{QStringLiteral("姓名"), QStringLiteral("王五")}}};
        const PreparedReport report = prepareReport(b.document.reportTemplate(), provider);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QCOMPARE(report.pages.size(), 1);
        const auto items = report.pages.first().items;
        const auto it = std::find_if(items.begin(), items.end(), [](const PlacedItem &i) { return i.name == QLatin1String("memo1"); });
        QVERIFY(it != items.end());
        // Where the engine prints the memo must match where it was dropped on the design paper, to
        // within 1e-3.
        QVERIFY2(qAbs(it->rect.left() - dropped.x()) < 1e-3 && qAbs(it->rect.top() - dropped.y()) < 1e-3,
                 qPrintable(QStringLiteral("printed at %1,%2, dropped at %3,%4")
                                .arg(it->rect.left()).arg(it->rect.top()).arg(dropped.x()).arg(dropped.y())));
        QCOMPARE(it->text, QStringLiteral("王五"));
    }

    void clicksAndRubberBandSelect()
    {
        Bench b;
        const ReportElement memo1 = b.object(QStringLiteral("memo1"));
        const ReportElement memo2 = b.object(QStringLiteral("memo2"));
        const ReportElement line1 = b.object(QStringLiteral("line1"));
        b.click(b.rectOf(QStringLiteral("memo1")).center());
        QCOMPARE(b.document.selection(), QList<ReportElement>({memo1}));
        // Ctrl-click adds to the selection.
        b.click(b.rectOf(QStringLiteral("memo2")).center(), Qt::ControlModifier);
        QCOMPARE(b.document.selection(), QList<ReportElement>({memo1, memo2}));
        // Shift-click on the selected memo1 here removes it and keeps memo2.
        b.click(b.rectOf(QStringLiteral("memo1")).center(), Qt::ShiftModifier);
        QCOMPARE(b.document.selection(), QList<ReportElement>({memo2}));
        // From empty paper left of the objects, around memo1 and line1 only.
        const QRectF m = b.rectOf(QStringLiteral("memo1"));
        const QRectF l = b.rectOf(QStringLiteral("line1"));
        // Starts 5 units left of line1 (empty paper) and 3 above memo1 and spans to 10 past
        // memo1's right and 6 below line1, so it encloses memo1 and line1 only.
        b.drag(QPointF(l.left() - 5, m.top() - 3), QPoint(int(m.right() - l.left()) + 10, int(l.bottom() - m.top()) + 6));
        // The selection lists them in this order.
        QCOMPARE(b.document.selection(), QList<ReportElement>({memo1, line1}));
        // Moving several keeps them together.
        b.drag(m.center(), QPoint(5, 0));
        // One drag on a selected object moves every selected object by the same 5 units: memo1
        // from 94.4882 and line1 from 0.
        QCOMPARE(b.data(), fixtureWith({{"memo1", "Left", "99.4882"}, {"line1", "Left", "5"}}));
        b.canvas->setZoom(1000);
        // Zoom requests outside the allowed range are clamped to its limits.
        QCOMPARE(b.canvas->zoom(), DesignerCanvas::MaxZoom);
        b.canvas->setZoom(1);
        QCOMPARE(b.canvas->zoom(), DesignerCanvas::MinZoom);
    }

    void panelWritesOnlyTypedFields()
    {
        Bench b;
        ScriptedDesignerPrompts prompts;
        DesignerGeometryPanel panel(&b.document, prompts);
        const ReportElement memo1 = b.object(QStringLiteral("memo1"));
        const ReportElement memo2 = b.object(QStringLiteral("memo2"));
        // Fields are found by their object names; editingFinished is emitted directly, as when the
        // user leaves the field.
        auto field = [&](const char *name) { return panel.findChild<QLineEdit *>(QLatin1String(name)); };
        auto type = [&](const char *name, const QString &text) {
            field(name)->setText(text);
            Q_EMIT field(name)->editingFinished();
        };
        b.document.setSelection({memo1});
        // The panel shows millimetres with two decimals: 94.4882 units is 25.00 mm, about 3.7795
        // units per mm.
        QCOMPARE(field("leftEdit")->text(), QStringLiteral("25.00"));
        QCOMPARE(field("nameEdit")->text(), QStringLiteral("memo1"));

        // Finishing a field left as shown writes nothing; another field leaves Left's text alone.
        Q_EMIT field("leftEdit")->editingFinished();
        // Finishing an unchanged field must not push an undo command, so the rounded display never
        // overwrites the stored value.
        QCOMPARE(b.document.undoStack()->count(), 0);
        type("topEdit", QStringLiteral("5"));
        // 5 mm becomes 18.8977 units and only Top changes; Left keeps its original text.
        QCOMPARE(b.data(), fixtureWith({{"memo1", "Top", "18.8977"}}));
        type("leftEdit", QStringLiteral("10"));
        // 10 mm becomes 37.7953 units.
        QCOMPARE(memo1.attribute(QStringLiteral("Left")), QStringLiteral("37.7953"));

        // Several objects: one field sets all of them; a field they differ in shows nothing.
        b.document.setSelection({memo1, memo2});
        // memo1 and memo2 have different Left values, so the field is blank, and renaming is
        // disabled because a name applies to one object.
        QCOMPARE(field("leftEdit")->text(), QString());
        QVERIFY(!field("nameEdit")->isEnabled());
        type("widthEdit", QStringLiteral("20"));
        // 20 mm becomes 75.5906 units for both objects.
        QCOMPARE(memo1.attribute(QStringLiteral("Width")), QStringLiteral("75.5906"));
        QCOMPARE(memo2.attribute(QStringLiteral("Width")), QStringLiteral("75.5906"));

        // Not a number: a message, nothing written.
        const int count = b.document.undoStack()->count();
        type("heightEdit", QStringLiteral("abc"));
        QCOMPARE(prompts.notices.size(), 1);
        // Invalid input yields one notice and no undo command.
        QCOMPARE(b.document.undoStack()->count(), count);

        // A band: only its height.
        b.document.setSelection({b.document.reportTemplate().findBand(QStringLiteral("MasterData1"))});
        // Position fields are disabled for a band; only height is editable.
        QVERIFY(!field("leftEdit")->isEnabled());
        type("heightEdit", QStringLiteral("40"));
        QCOMPARE(b.document.reportTemplate().findBand(QStringLiteral("MasterData1")).attribute(QStringLiteral("Height")),
                 QStringLiteral("151.1812"));
    }

    void renameToAnExistingNameIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("object") << "memo2";
        // Name comparison ignores case, so MEMO2 collides with memo2.
        QTest::newRow("other case") << "MEMO2";
        QTest::newRow("band") << "MasterData1";
        QTest::newRow("page") << "Page1";
        // Unknown components keep their names, and those count as taken too.
        QTest::newRow("unknown component") << "gauge1";
        // A blank name is refused along with duplicates.
        QTest::newRow("empty") << " ";
    }

    void renameToAnExistingNameIsRefused()
    {
        QFETCH(QString, name);
        Bench b;
        ScriptedDesignerPrompts prompts;
        DesignerGeometryPanel panel(&b.document, prompts);
        b.document.setSelection({b.object(QStringLiteral("memo1"))});
        auto *edit = panel.findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        edit->setText(name);
        Q_EMIT edit->editingFinished();
        QCOMPARE(prompts.notices.size(), 1);
        // After the refusal the field shows the current name again.
        QCOMPARE(edit->text(), QStringLiteral("memo1"));
        QCOMPARE(b.data(), fixtureBytes());
        QCOMPARE(b.document.undoStack()->count(), 0);

        QVERIFY(b.document.rename(b.object(QStringLiteral("memo1")), QStringLiteral("memo9")));
        // Renaming through the document to a free name rewrites only the Name attribute.
        QCOMPARE(b.data(), fixtureWith({{"memo1", "Name", "memo9"}}));
    }

    void failedSaveKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/waybill.fr3");
        QVERIFY(writeFile(path, fixtureBytes()));
        ScriptedDesignerPrompts prompts;
        DesignerContext context;
        context.prompts = &prompts;
        TemplateDesigner designer(context);
        QVERIFY(designer.openPath(path));
        const ReportElement memo = designer.document()->reportTemplate().findObject(QStringLiteral("memo1"));
        QVERIFY(designer.document()->setFieldMm({memo}, QStringLiteral("Left"), 12));
        // The title carries Qt's [*] placeholder so that the window-modified flag shows in it.
        QVERIFY(designer.windowTitle().contains(QStringLiteral("waybill.fr3[*]")));
        QVERIFY(designer.isWindowModified());
        {
            // Owner read and search but no write, so no file can be created or replaced in the
            // folder.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            // Without this, a root test run would still write into the folder and the save would
            // succeed.
            NoDacOverride unprivileged;
            QVERIFY(!designer.save());
            // The folder is made writable again while still unprivileged; as owner no capability
            // is needed for chmod, and the later Yes save depends on it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QCOMPARE(prompts.notices.size(), 1);
        QVERIFY(prompts.notices.first().contains(QStringLiteral("waybill.fr3")));
        QCOMPARE(fileBytes(path), fixtureBytes());
        // A failed save must leave no extra files, hidden ones included, beside the original.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("waybill.fr3")}));
        QVERIFY(designer.document()->isModified());
        QVERIFY(designer.isWindowModified());

        // Closing asks; No leaves the file as it was, Yes saves it (the folder is writable again).
        prompts.answers = {false};
        // The first scripted answer is No, so closing asks once and leaves the file untouched.
        designer.reject();
        QCOMPARE(prompts.questions.size(), 1);
        QCOMPARE(fileBytes(path), fixtureBytes());
        prompts.answers = {true};
        designer.reject();
        // The second close answers Yes and saves: 12 mm becomes 45.3544 units.
        QCOMPARE(fileBytes(path), fixtureWith({{"memo1", "Left", "45.3544"}}));
        QVERIFY(!designer.isWindowModified());
        // savedAny reports that this designer wrote a template at some point.
        QVERIFY(designer.savedAny());
    }

    void newTemplateSavesWithDefaults()
    {
        QTemporaryDir dir;
        ScriptedDesignerPrompts prompts;
        DesignerContext context;
        context.prompts = &prompts;
        TemplateDesigner designer(context);
        QVERIFY(designer.newTemplate());
        prompts.saveName = dir.filePath(QStringLiteral("新模板"));
        // With no file path yet, save asks through the prompts and receives saveName.
        QVERIFY(designer.save()); // no file yet: asks for one
        const QString path = dir.filePath(QStringLiteral("新模板.fr3"));
        // The name was given without an extension, so .fr3 is appended.
        QCOMPARE(designer.document()->filePath(), path);
        QVERIFY(designer.windowTitle().contains(QStringLiteral("新模板.fr3")));

        ReportTemplate t;
        QString error;
        QVERIFY2(t.load(path, &error), qPrintable(error));
        const ReportElement page = t.firstReportPage();
        QCOMPARE(page.paperSizeMm(), QSizeF(210, 297));
        QVERIFY(!page.landscape());
        // A new template has A4 portrait paper with 10 mm margins on every side.
        for (double margin : {page.leftMarginMm(), page.topMarginMm(), page.rightMarginMm(), page.bottomMarginMm()})
            QCOMPARE(margin, 10.0);
        QCOMPARE(page.attribute(QStringLiteral("Font.Name")), QStringLiteral("宋体"));
        QCOMPARE(page.attribute(QStringLiteral("Font.Height")), QStringLiteral("-13"));

        // An extension already there is kept, in any case.
        prompts.saveName = dir.filePath(QStringLiteral("b.FR3"));
        QVERIFY(designer.saveAs());
        // An existing extension is kept as typed, upper case included, with nothing added.
        QCOMPARE(designer.document()->filePath(), dir.filePath(QStringLiteral("b.FR3")));
    }

    void openRefusesWhatTheEngineRefuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size");
        QTest::newRow("not a template") << QByteArray("<html><body>404</body></html>") << qint64(0);
        QTest::newRow("not XML") << QByteArray("\x89PNG\r\n") << qint64(0);
        // The third column gives a size to pad the file to, here one byte over the engine's limit;
        // 0 means leave the content as is.
        QTest::newRow("over the size cap") << QByteArray("<TfrxReport>") << ReportTemplate::MaxFileSize + 1;
    }

    void openRefusesWhatTheEngineRefuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.fr3"));
        QVERIFY(writeFile(bad, content));
        if (size > 0)
            QVERIFY(QFile::resize(bad, size));
        ScriptedDesignerPrompts prompts;
        DesignerContext context;
        context.prompts = &prompts;
        TemplateDesigner designer(context);
        // A snapshot of the empty document, so a refused open is shown to leave it untouched.
        const QByteArray before = designer.document()->reportTemplate().toData();
        prompts.openName = bad;
        QVERIFY(!designer.openFile());
        QCOMPARE(prompts.notices.size(), 1);
        // The notice must carry a reason beyond its fixed prefix.
        QVERIFY(prompts.notices.first().size() > QStringLiteral("无法打开模板：").size());
        QCOMPARE(designer.document()->filePath(), QString());
        QCOMPARE(designer.document()->reportTemplate().toData(), before);
        // The static entry point refuses the same file and reports through the same prompts.
        QVERIFY(!TemplateDesigner::editFile(bad, context));
        QCOMPARE(prompts.notices.size(), 2);
    }

    void showsWhatWillNotPrint()
    {
        // Stray GBK bytes in the printer name, a dot-matrix page and a function the engine does not have.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.fr3"));
        QStringEncoder gbk("GBK");
        // The printer name is written as GBK bytes inside a file that declares UTF-8.
        const QByteArray printer = gbk.encode(QStringLiteral("前台打印机"));
        QVERIFY(writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport PrintOptions.Printer=\"" + printer
                                    + "\"><TfrxReportPage Name=\"Page1\"><TfrxMemoView Name=\"memo1\" Width=\"200\" "
                                      "Height=\"20\" Text=\"[Frac(1.5)] [清单列表]\"/></TfrxReportPage>"
                                      "<TfrxDMPPage Name=\"Dots\"/></TfrxReport>"));
        ScriptedDesignerPrompts prompts;
        DesignerContext context;
        context.prompts = &prompts;
        // Listing 清单列表 as a known variable keeps [清单列表] out of the warnings, so only [Frac(1.5)]
        // fails.
        context.variables = QStringList{QStringLiteral("清单列表")};
        TemplateDesigner designer(context);
        auto *strip = designer.findChild<QLabel *>(QStringLiteral("reportWarnings"));
        QVERIFY(strip);
        QVERIFY(designer.warnings().isEmpty());
        // The warning strip stays hidden until a loaded template has something to report.
        QVERIFY(strip->isHidden());
        prompts.openName = path;
        QVERIFY(designer.openFile());
        // Three warnings, in order: the encoding fallback, the character page that will not print,
        // and the expression that evaluates empty.
        QCOMPARE(designer.warnings(),
                 (QStringList{QStringLiteral("文件声明为 UTF-8，但 PrintOptions.Printer 中有不是 UTF-8 的字节，已按 GBK 读取"),
                              QStringLiteral("页面“Dots”是针式打印机的字符页面（按字符行列排版、直接送打印机的文字），"
                                             "本程序只打印普通的图形页面，这一页没有打印"),
                              QStringLiteral("以下表达式无法计算，打印为空：[Frac(1.5)]")}));
        QVERIFY(!strip->isHidden());
        QVERIFY(strip->text().contains(QStringLiteral("[Frac(1.5)]")));
        // Mending the text takes its warning away at once.
        const ReportElement memo = designer.document()->reportTemplate().findObject(QStringLiteral("memo1"));
        // Edits made through DesignerEdits refresh the warnings at once; the text now uses only
        // the known variable.
        QVERIFY(DesignerEdits::setText(*designer.document(), context, memo, QStringLiteral("[清单列表]")));
        QCOMPARE(designer.warnings().size(), 2);
        QVERIFY(!strip->text().contains(QStringLiteral("Frac")));
    }
};

// Creates the application object the widgets need and runs every slot above, once per data row
// where a _data function exists.
QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
