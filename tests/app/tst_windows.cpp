#include "app/AppWindows.h"
#include "BuildPaths.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/shell/Application.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "core/shell/ToolIcons.h"
#include "desk/BatchEditDialog.h"
#include "desk/ExcelImportWindow.h"
#include "desk/OrderDesk.h"
#include "desk/QueueRules.h"
#include "detail/OrderDetailDialog.h"
#include "detail/SettingsWindow.h"
#include "detail/TemplatePreview.h"
#include "detail/TemplateStore.h"
#include "report/designer/TemplateDesigner.h"
#include "sync/DeliveryAreaReport.h"
#include "sync/OrderDownloadWindow.h"
#include "sync/SmsComposeDialog.h"
#include "sync/SmsJobManager.h"
#include "sync/SmsSender.h"
#include "sync/TrackingWindow.h"
#include "core/shell/AboutBox.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"
#include "support/TempDataDir.h"
#include "support/TextFit.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Sample values at their longest: 19-digit order numbers, 11-digit mobiles, the longest
// province, city and district names, six-digit totals.
const QString Tid = QStringLiteral("3912345678901234567");
const QString Template = QStringLiteral("圆通速递标准模板");
const QString Shop = QStringLiteral("快乐小店旗舰店");
const QString District = QStringLiteral("积石山保安族东乡族撒拉族自治县");

void run(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q;
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text() + QLatin1Char(' ') + sql));
}

// Downloaded texts hold U+3000 where the marketplace sent a blank, payment times too.
void fillSamples()
{
    run(QStringLiteral("insert into prmoudle (printmoudle, pname1, pname2, company_code, prnum, path, sel)"
                       " values (?, '圆通', '圆通速递', 'YTO', 1, 'yto', 1)"),
        {Template});
    run(QStringLiteral("insert into mplist (mlist, sm, path, flag) values ('标准发货单', '一张A4纸', 'packing_a4', 0)"));
    // The maker's catalogue as it comes.
    run(QStringLiteral("insert into sysmoudle (printmoudle, pname1, pname2, company_code, path, reg, lb) values"
                       " ('中国邮政速递物流快递单', 'EMS', '中国邮政速递物流', 'EMS', 'sample_ems', 'E[0-9]{9}CN', 1),"
                       " ('58小票发货单', '58毫米热敏小票，只打当前订单', '', '', 'pos58', '', 0),"
                       " ('A4发货单', 'A4纸发货单，每单一页', '', '', 'packing_a4', '', 0)"));
    run(QStringLiteral("insert into sellerini (seller_nick, seller_name, sel) values (?, '王小二', 1)"), {Shop});
    for (int i = 0; i < 3; ++i) {
        const QString tid = Tid.left(18) + QString::number(i);
        const bool printed = i == 2;
        run(QStringLiteral(
                "insert into trades (tid, buyer_nick, seller_nick, receiver_name, receiver_mobile, receiver_phone,"
                " receiver_state, receiver_city, receiver_district, receiver_address, receiver_zip, pay_time, payment,"
                " total_fee, post_fee, num, status, printmoudle, prnum, area_id, intime, printtime, seller_flag,"
                " alprintstatus, prlist, buyer_message, seller_memo, demolist, shipping_type)"
                " values (?, '快乐的小买家2088', ?, '欧阳娜娜', '18612345678', '0571-88886666', '新疆维吾尔自治区',"
                " '克孜勒苏柯尔克孜自治州', ?, '幸福路888号阳光花园小区18栋2单元1801室', '845350', '2024-05-20　18:00:00',"
                " 123456.78, 123456.78, 12.5, 2, '买家已付款', ?, 'YT1000012345678', '622927', '2024-05-20 18:30:00',"
                " ?, '2', ?, 0, '请尽快发货', '送小礼物', '连衣裙', 'express')"),
            {tid, Shop, District, Template, printed ? QVariant(QStringLiteral("2024-05-21 09:00:00")) : QVariant(),
             printed});
        run(QStringLiteral("insert into tradelist (tid, oid, buyer_nick, seller_nick, title, sku_properties_name,"
                           " outer_iid, outer_sku_id, price, num, total_fee, payment, status, refuse, pay_time)"
                           " values (?, ?, '快乐的小买家2088', ?, '夏季新款碎花连衣裙', '颜色分类:白色;尺码:XL', 'A100',"
                           " 'A100-XL', 99999.99, 2, 123456.78, 123456.78, '买家已付款', ?, '2024-05-20　18:00:00')"),
            {tid, tid, Shop, i == 1});
    }
    run(QStringLiteral("insert into kdarea (area_id, code, cover, uncover) values ('622927', 'YTO', '全境派送', '偏远乡镇不送')"));
    run(QStringLiteral("insert into orders (buyer_nick, seller_nick, tid, order_code, status, out_sid, item_title,"
                       " receiver_name, receiver_phone, receiver_mobile, state, city, district, address, zip,"
                       " company_name, created, intime)"
                       " values ('快乐的小买家2088', ?, ?, 'LP00123456789012345', '对方已签收', 'YT1000012345678',"
                       " '夏季新款碎花连衣裙', '欧阳娜娜', '0571-88886666', '18612345678', '新疆维吾尔自治区',"
                       " '克孜勒苏柯尔克孜自治州', ?, '幸福路888号', '845350', '中国邮政速递物流',"
                       " '2024-05-20 18:00:00', '2024-05-21 09:00:00')"),
        {Shop, Tid, District});
    run(QStringLiteral("insert into smslog (sendmobil, msgalert, buyer_nick, seller_nick, sendtime, intime, dotime, num,"
                       " smstype, send, faq, ctfaq) values ('18612345678', '您的包裹已发出', '快乐的小买家2088', ?,"
                       " '2024-05-20 18:00:00', '2024-05-20 17:00:00', '2024-05-20 18:00:01', 1, 1, 1, 0, '余额不足')"),
        {Shop});
    // A job whose reply was lost: the failed view lists its text.
    run(QStringLiteral("insert into smslog (sendmobil, msgalert, buyer_nick, seller_nick, sendtime, intime, dotime, num,"
                       " smstype, send, faq, ctfaq) values ('18612345679', '您的包裹已发出', '快乐的小买家2088', ?,"
                       " '2024-05-20 18:00:00', '2024-05-20 17:00:00', '2024-05-20 18:00:01', 1, 1, 1, 0, ?)"),
        {Shop, SmsSender::inDoubtText()});
}

// The platform of a process whose one screen has that size: the offscreen platform with a
// configuration file (it takes no other screen once started).
QString screenPlatform(const QSize &size)
{
    static QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen-%1x%2.json").arg(size.width()).arg(size.height()));
    const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("seller")},
                             {QStringLiteral("x"), 0},
                             {QStringLiteral("y"), 0},
                             {QStringLiteral("width"), size.width()},
                             {QStringLiteral("height"), size.height()},
                             {QStringLiteral("logicalDpi"), 96},
                             {QStringLiteral("logicalBaseDpi"), 96},
                             {QStringLiteral("dpr"), 1}};
    QFile json(file);
    if (!json.open(QIODevice::WriteOnly)
        || json.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson()) < 0)
        qFatal("cannot write %s", qPrintable(file));
    return QStringLiteral("offscreen:configfile=") + file;
}

// The windows, built over a data folder that holds the samples.
struct Windows
{
    TempDataDir data;
    ScriptedPrompts scripted;
    std::unique_ptr<AppWindows> w;

    Windows()
    {
        {
            AppWindows first; // makes the database
            fillSamples();
        }
        w = std::make_unique<AppWindows>();
        w->mainWindow->show();
    }
};

// The texts of a window that do not fit, and the window itself when it does not fit the room
// its screen offers together with a window manager's title bar and borders (which the offscreen
// platform does not draw).
QStringList look(QWidget *window, const QString &what)
{
    window->show();
    QCoreApplication::processEvents();
    QStringList out;
    const QSize frame(16, 48);
    const QRect room = window->screen()->availableGeometry();
    const QRect placed = window->geometry();
    if (!room.contains(placed) || placed.width() + frame.width() > room.width()
        || placed.height() + frame.height() > room.height())
        out << QStringLiteral("%1: the window (%2 x %3 at %4, %5, with its frame) does not fit the screen's %6 x %7")
                   .arg(what)
                   .arg(placed.width())
                   .arg(placed.height())
                   .arg(placed.x())
                   .arg(placed.y())
                   .arg(room.width())
                   .arg(room.height());
    for (const QString &cut : cutTexts(window))
        out << what + QStringLiteral(": ") + cut;
    return out;
}

// Each dialog of the program, shown as its openers show it, with what to look at in it.
void eachDialog(AppWindows &w, const std::function<void(QWidget *, const QString &)> &visit)
{
    // A progress message of the coverage sync at its longest.
    if (auto *kdmsg = w.settings->findChild<QLabel *>(QStringLiteral("kdmsg")))
        kdmsg->setText(QStringLiteral("正在更新：") + Template);
    for (int page = 0; page <= 9; ++page) {
        w.settings->open(page);
        visit(w.settings.get(), QStringLiteral("settings page %1").arg(page));
    }
    for (int page : {10, 11}) {
        const auto kind = page == 11 ? TemplateStore::Waybill : TemplateStore::PackingList;
        w.dataHub->sysmoudle->setFilter(TemplateStore::catalogueFilter(kind, QString()));
        if (!w.dataHub->sysmoudle->isOpen())
            w.dataHub->sysmoudle->open();
        w.settings->showPage(page);
        visit(w.settings.get(), QStringLiteral("settings page %1").arg(page));
    }
    w.settings->hide();

    QVERIFY(w.orderDetail->showOrder(TestDatabase::orderRow(Tid.left(18) + QLatin1Char('0'))));
    for (int page = 0; page < w.orderDetail->pages()->count(); ++page) {
        w.orderDetail->pages()->setCurrentIndex(page);
        visit(w.orderDetail.get(), QStringLiteral("order detail, page %1").arg(page));
    }
    // Its designed size, the bottom tool bar within a screen 768 pixels high, before, while and
    // after the memo editor opens.
    const QSize designed(897, 625);
    QCOMPARE(w.orderDetail->size(), designed);
    w.orderDetail->memoButton()->click();
    visit(w.orderDetail.get(), QStringLiteral("order detail, memo editor"));
    QCOMPARE(w.orderDetail->size(), designed);
    QTest::mouseClick(w.orderDetail->memoPanel()->findChild<QLabel *>(QStringLiteral("cc")), Qt::LeftButton);
    visit(w.orderDetail.get(), QStringLiteral("order detail, memo confirmation"));
    QTest::mouseClick(w.orderDetail->memoPanel()->findChild<QLabel *>(QStringLiteral("Label15")), Qt::LeftButton);
    QVERIFY(w.orderDetail->memoPanel()->isHidden());
    QCoreApplication::processEvents();
    QCOMPARE(w.orderDetail->size(), designed);
    w.dataHub->trades->locate(QStringLiteral("tid"), Tid.left(18) + QLatin1Char('0'));
    w.dataHub->area->setFilter(QueueRules::areaFilter(QStringLiteral("622927"), true));
    w.deliveryAreas->showForCurrentOrder(); // modal above the order dialog
    visit(w.deliveryAreas.get(), QStringLiteral("delivery areas"));
    w.deliveryAreas->hide();
    w.orderDetail->hide();

    auto *batchPages = w.batchEdit->findChild<QTabWidget *>(QStringLiteral("ms"));
    QVERIFY(batchPages);
    for (int page = 0; page < batchPages->count(); ++page) {
        w.batchEdit->prepare(page < 3 ? BatchEditDialog::Page(page) : BatchEditDialog::TemplatePage);
        batchPages->setCurrentIndex(page);
        visit(w.batchEdit.get(), QStringLiteral("batch edit, page %1").arg(page));
    }
    w.batchEdit->hide();

    for (int page = 0; page < 2; ++page) {
        w.orderDownload->setNotebookPage(page);
        visit(w.orderDownload.get(), QStringLiteral("order download, page %1").arg(page));
    }
    w.orderDownload->hide();
    visit(w.excelImport.get(), QStringLiteral("excel import"));
    w.excelImport->hide();

    w.tracking->N7Click();
    // Search values a seller types: a buyer's nick and a receiver's name.
    if (auto *nick = w.tracking->findChild<QLineEdit *>(QStringLiteral("buyer_nick")))
        nick->setText(QStringLiteral("快乐的小买家2088"));
    if (auto *name = w.tracking->findChild<QLineEdit *>(QStringLiteral("re_name")))
        name->setText(QStringLiteral("欧阳娜娜"));
    visit(w.tracking.get(), QStringLiteral("tracking"));
    QCOMPARE(w.tracking->size(), QSize(941, 608)); // its designed size: nothing in it asks for more
    w.tracking->hide();

    for (int view = 1; view <= 4; ++view) {
        w.smsJobs->nav1Click(view);
        visit(w.smsJobs.get(), QStringLiteral("SMS jobs, view %1").arg(view));
    }
    w.smsCompose->openNew(false);
    visit(w.smsCompose.get(), QStringLiteral("SMS compose, typed job"));
    w.smsCompose->openNew(true);
    visit(w.smsCompose.get(), QStringLiteral("SMS compose, file job"));
    w.smsCompose->openJob(1, QStringLiteral("18612345678,18612345679"), QStringLiteral("您的包裹已发出"));
    visit(w.smsCompose.get(), QStringLiteral("SMS compose, a job"));
    w.smsCompose->hide();
    w.smsJobs->hide();

    visit(w.about.get(), QStringLiteral("about"));
    w.about->hide();
}

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every window, at its designed size on a screen 1050 pixels high and at the size a smaller
    // screen leaves it, lies within the screen and shows each label, button, check box, group
    // title, grid title, cell and footer whole over the longest sample values.
    void everyTextFits_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1680 x 1050") << QSize(1680, 1050);
        QTest::newRow("1366 x 768") << QSize(1366, 768);
    }
    void everyTextFits()
    {
        QFETCH(QSize, screen);
        if (QGuiApplication::primaryScreen()->size() != screen) {
            // Another screen size: this check, in a run of this test on such a screen.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), screenPlatform(screen));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("everyTextFits:") + QString::fromUtf8(QTest::currentDataTag())});
            QVERIFY2(child.waitForFinished(240000), "the run on the other screen did not end");
            const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            if (!passed)
                for (const QString &line : QString::fromUtf8(child.readAll()).split(QLatin1Char('\n')))
                    if (line.startsWith(QLatin1String("QWARN")) && !line.contains(QLatin1String("This plugin does not")))
                        qWarning().noquote() << line.mid(line.indexOf(QLatin1String(") ")) + 2); // without its prefix
            QVERIFY2(passed, "the windows on that screen, listed above");
            return;
        }
        Windows f;
        AppWindows &w = *f.w;
        QStringList cut;
        MainWindow *main = w.mainWindow.get();
        for (const auto &[name, show] : QList<std::pair<const char *, void (OrderDesk::*)()>>{
                 {"paid queue", &OrderDesk::Label2Click},
                 {"manual waybill", &OrderDesk::Label9Click},
                 {"packing lists", &OrderDesk::Label4Click},
                 {"shipping", &OrderDesk::Label6Click},
                 {"all orders", &OrderDesk::Label7Click}}) {
            (w.orderDesk.get()->*show)();
            QCoreApplication::processEvents();
            cut << look(main, QStringLiteral("main window, ") + QString::fromUtf8(name));
        }
        eachDialog(w, [&cut](QWidget *window, const QString &what) { cut << look(window, what); });
        // The template designer, on the sample waybill.
        TemplateDesigner designer(templateDesignerContext(*w.dataHub), main);
        QVERIFY(designer.openPath(QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3")));
        cut << look(&designer, QStringLiteral("template designer"));
        designer.hide();
        for (const QString &line : std::as_const(cut))
            qWarning().noquote() << line;
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 texts cut, listed above").arg(cut.size())));
    }

    // The check itself: a cut label, check box, group title and grid cell are named; a cell
    // whose column shows its text as a tool tip, and texts that fit, are not.
    void theCheckNamesWhatIsCut()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.resize(400, 300);
        auto *narrow = new QLabel(QStringLiteral("订单号：3912345678901234567"), &window);
        narrow->setObjectName(QStringLiteral("narrow"));
        narrow->setGeometry(0, 0, 60, 30);
        auto *fits = new QLabel(QStringLiteral("手机"), &window);
        fits->setObjectName(QStringLiteral("fits"));
        fits->setGeometry(0, 40, 200, 30);
        auto *box = new QCheckBox(QStringLiteral("仅打印买家已付款订单 排除有退款订单"), &window);
        box->setObjectName(QStringLiteral("refuse"));
        box->setGeometry(0, 80, 80, 24);
        auto *group = new QGroupBox(QStringLiteral("打印机选择/偏移调整 （以毫米为单位）"), &window);
        group->setObjectName(QStringLiteral("group"));
        group->setGeometry(0, 110, 90, 40);
        QStandardItemModel model(1, 2);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("积石山保安族东乡族撒拉族自治县")));
        auto *free = new QStandardItem(QStringLiteral("幸福路888号阳光花园小区18栋2单元1801室"));
        free->setToolTip(free->text());
        model.setItem(0, 1, free);
        auto *grid = new QTableView(&window);
        grid->setObjectName(QStringLiteral("grid"));
        grid->setModel(&model);
        grid->setGeometry(0, 160, 400, 100);
        auto *tree = new QTreeWidget(&window);
        tree->setObjectName(QStringLiteral("tree"));
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(false);
        new QTreeWidgetItem(tree, {QStringLiteral("发送结果未知，可能已发出")});
        new QTreeWidgetItem(tree, {QStringLiteral("余额不足")});
        tree->setGeometry(0, 265, 100, 35);
        window.show();
        QCoreApplication::processEvents();
        const QStringList cut = cutTexts(&window);
        QCOMPARE(cut.size(), 5);
        for (const char *name : {"window/narrow: label", "window/refuse: check box", "window/group: group title",
                                 "window/grid: cell of 1 \"积石山", "window/tree: node \"发送结果未知"})
            QVERIFY2(!cut.filter(QString::fromUtf8(name)).isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // Enter in any one-line field of a dialog presses no button and closes nothing; the fields
    // whose Enter runs a search of the marketplace are left out (no gateway here).
    void enterPressesNoButton()
    {
        Windows f;
        AppWindows &w = *f.w;
        QStringList pressed;
        eachDialog(w, [&pressed](QWidget *window, const QString &what) {
            window->show();
            QCoreApplication::processEvents();
            QList<QWidget *> fields;
            for (QWidget *field : window->findChildren<QWidget *>()) {
                const bool oneLine = qobject_cast<QLineEdit *>(field) || qobject_cast<QAbstractSpinBox *>(field);
                if (!oneLine || !field->isVisibleTo(window) || !field->isEnabled()
                    || qobject_cast<QAbstractSpinBox *>(field->parentWidget()))
                    continue;
                bool inGrid = false;
                for (QWidget *p = field->parentWidget(); p && p != window; p = p->parentWidget())
                    inGrid = inGrid || qobject_cast<QAbstractItemView *>(p);
                const QString name = field->objectName();
                if (!inGrid && !(window->objectName() == QLatin1String("Tlz")
                                 && (name == QLatin1String("buyer_nick") || name == QLatin1String("re_name"))))
                    fields << field;
            }
            for (QWidget *field : fields) {
                std::vector<std::unique_ptr<QSignalSpy>> spies;
                const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
                for (QAbstractButton *b : buttons)
                    spies.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
                field->setFocus();
                QTest::keyClick(field, Qt::Key_Return);
                for (size_t i = 0; i < spies.size(); ++i)
                    if (!spies[i]->isEmpty())
                        pressed << QStringLiteral("%1: Enter in %2 pressed %3")
                                       .arg(what, field->objectName(), buttons.at(int(i))->objectName());
                if (!window->isVisible()) {
                    pressed << QStringLiteral("%1: Enter in %2 closed the window").arg(what, field->objectName());
                    window->show();
                }
            }
        });
        QVERIFY2(pressed.isEmpty(), qPrintable(pressed.join(QLatin1Char('\n'))));
    }

    // The coverage report asked from the order dialog stands above it, modal, instead of under
    // that dialog's modality; asked from the main window again it blocks nothing.
    void coverageReportAboveTheOrderDialog()
    {
        Windows f;
        AppWindows &w = *f.w;
        const QString tid = Tid.left(18) + QLatin1Char('0');
        QVERIFY(w.orderDetail->showOrder(TestDatabase::orderRow(tid)));
        w.orderDetail->show();
        QCOMPARE(QApplication::activeModalWidget(), w.orderDetail.get());
        w.dataHub->trades->locate(QStringLiteral("tid"), tid);
        w.dataHub->area->setFilter(QueueRules::areaFilter(QStringLiteral("622927"), true));
        w.orderDetail->Label5DblClick();
        QVERIFY(w.deliveryAreas->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), w.deliveryAreas.get());
        w.deliveryAreas->findChild<QAbstractButton *>(QStringLiteral("Button1"))->click();
        QCOMPARE(QApplication::activeModalWidget(), w.orderDetail.get());
        w.orderDetail->hide();
        w.deliveryAreas->showForCurrentOrder();
        QVERIFY(w.deliveryAreas->isVisible());
        QCOMPARE(w.deliveryAreas->windowModality(), Qt::NonModal);
    }

    // A print that stops for want of its printer says so under the print commands' caption.
    void aMissingPrinterIsToldUnderThePrintCaption()
    {
        Windows f;
        AppWindows &w = *f.w;
        QVERIFY(QDir().mkpath(Paths::templateDir()));
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3"),
                            QDir(Paths::templateDir()).filePath(QStringLiteral("yto.fr3"))));
        w.liveSettings->choosePrinter(Settings::WaybillPrinter, QStringLiteral("没有这台打印机"));
        run(QStringLiteral("update trades set printstatus=1"));
        w.orderDesk->Label2Click();
        f.scripted.shown.clear();
        w.mainWindow->action(QStringLiteral("SpeedButton2"))->trigger();
        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().caption, QStringLiteral("打印出错啦"));
        QVERIFY2(f.scripted.shown.first().text.contains(QStringLiteral("没有这台打印机")),
                 qPrintable(f.scripted.shown.first().text));
    }

    // Without the icon theme's picture a tool button still gets a plain one.
    void plainPictureWithoutTheTheme()
    {
        const QIcon icon = toolIcon(QStringLiteral("no-such-picture"), QStringLiteral("打印"));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(32).size(), QSize(32, 32));
    }

    // A button that has the focus is pressed by Enter, as on the desktop the program comes from.
    void enterPressesTheFocusedButton()
    {
        Windows f;
        AppWindows &w = *f.w;
        w.about->show();
        auto *ok = w.about->findChild<QAbstractButton *>(QStringLiteral("Button1"));
        QVERIFY(ok);
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
        QVERIFY(!w.about->isVisible());
    }
};

int main(int argc, char **argv)
{
    // The windows are looked at on a screen 1050 pixels high, where they have their designed
    // sizes, unless a run for another screen size says otherwise.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        qputenv("QT_QPA_PLATFORM", screenPlatform(QSize(1680, 1050)).toUtf8());
    // The program's application object: its font and its Enter rule are under test.
    Application app(argc, argv);
    TestWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windows.moc"
