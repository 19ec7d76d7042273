/*
 * Builds the order download dialog and connects it to OrderDownload and MemoSync. The constructor
 * turns the dialog's widgets into the download's filter and points the download's log hooks at
 * Memo1. Its afterDownload hook gives the memo list to MemoSync and then triggers topats. Timer1
 * triggers toprs at MemoSync's interval, and MemoSync triggers mychk, which runs
 * afterDownloadSteps. SpeedButton1Click reads filter() and runs the download on the GUI thread;
 * m_running keeps a second download from starting while the first is running. FormCreate sets the
 * default date window and fills the province list from the database once.
 */
#include "sync/OrderDownloadWindow.h"

#include "core/Clock.h"
#include "core/data/SqlRun.h"
#include "core/net/HttpClient.h"
#include "desk/OrderGrid.h"
#include "detail/EventHook.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The province list, laid out in three columns whatever the window's width.
class ThreeColumnList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Each cell is a third of the viewport's width minus one pixel, so three cells fit side by
        // side: a 300 px viewport gives 99 px cells. The width never drops below 40 px; the height
        // is the font's line height plus 6.
        setGridSize(QSize(qMax(40, viewport()->width() / 3 - 1), fontMetrics().height() + 6));
        QListWidget::resizeEvent(event);
    }
};

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

} // namespace

OrderDownloadWindow::OrderDownloadWindow(QWidget *parent, DataHub *hub) : QDialog(parent), m_download(prompts(), hub)
{
    setObjectName(QStringLiteral("Tmyorder"));
    setWindowTitle(QStringLiteral("订单下载"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto *layout = new QVBoxLayout(this);
    auto *times = new QHBoxLayout;
    m_start = new QDateTimeEdit(this);
    m_start->setObjectName(QStringLiteral("start_created"));
    m_end = new QDateTimeEdit(this);
    m_end->setObjectName(QStringLiteral("end_created"));
    for (QDateTimeEdit *edit : {m_start, m_end}) {
        edit->setDisplayFormat(timeFormat);
        edit->setCalendarPopup(true);
        edit->setToolTip(QStringLiteral("订单付款时间段"));
    }
    times->addWidget(caption(QStringLiteral("成交时间："), this));
    times->addWidget(m_start);
    times->addWidget(caption(QStringLiteral("至"), this));
    times->addWidget(m_end);
    times->addStretch();
    layout->addLayout(times);

    auto *choices = new QHBoxLayout;
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setToolTip(QStringLiteral("选择订单状态"));
    m_status->addItems({QStringLiteral("等待买家付款"), QStringLiteral("买家已付款"), QStringLiteral("卖家已发货"),
                        QStringLiteral("交易成功"), QStringLiteral("交易关闭"), QStringLiteral("全部")});
    // The combo's index is used as DownloadFilter::status, so the items run 0..5 in that order.
    // Index 1 is the default, and index 5 means all statuses.
    m_status->setCurrentIndex(1);
    m_rating = new QComboBox(this);
    m_rating->setObjectName(QStringLiteral("rate_status"));
    m_rating->setToolTip(QStringLiteral("订单评价状态"));
    m_rating->addItems({QStringLiteral("卖家未评"), QStringLiteral("买家未评"), QStringLiteral("需我评价"),
                        QStringLiteral("我已评价"), QStringLiteral("双方已评")});
    m_rating->setPlaceholderText(QStringLiteral("评价状态"));
    // Index -1 shows the placeholder and becomes DownloadFilter::rating -1, meaning no rating was
    // chosen.
    m_rating->setCurrentIndex(-1);
    m_nick = new QLineEdit(this);
    m_nick->setObjectName(QStringLiteral("buyer_nick"));
    m_nick->setToolTip(QStringLiteral("搜索淘宝会员订单"));
    choices->addWidget(caption(QStringLiteral("交易状态："), this));
    choices->addWidget(m_status);
    choices->addWidget(caption(QStringLiteral("评价状态："), this));
    choices->addWidget(m_rating);
    choices->addWidget(caption(QStringLiteral("买家旺旺："), this));
    choices->addWidget(m_nick);
    layout->addLayout(choices);

    // Each box sits under its flag of the picture strip (grey, red, yellow, green, blue, purple).
    auto *flags = new QGroupBox(QStringLiteral("旗帜颜色过滤下载"), this);
    auto *flagGrid = new QGridLayout(flags);
    // A box's position in m_flags is its flag number in flagList(), so the loop order sets the
    // numbering. The object names run C1, c2 … c6.
    for (int k = 0; k <= 5; ++k) {
        auto *picture = new QLabel(flags);
        picture->setObjectName(QStringLiteral("Image1_%1").arg(k));
        picture->setPixmap(QPixmap::fromImage(flagPicture(k).scaled(16, 16)));
        flagGrid->addWidget(picture, 0, k, Qt::AlignHCenter);
        auto *box = new QCheckBox(flags);
        box->setObjectName(k == 0 ? QStringLiteral("C1") : QStringLiteral("c%1").arg(k + 1));
        flagGrid->addWidget(box, 1, k, Qt::AlignHCenter);
        m_flags << box;
    }
    layout->addWidget(flags);

    auto *actions = new QHBoxLayout;
    m_label4 = new QLabel(QStringLiteral("按选定省份下载订单>>>"), this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    QFont bold = m_label4->font();
    bold.setBold(true);
    m_label4->setFont(bold);
    QPalette fuchsia = m_label4->palette();
    fuchsia.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF));
    m_label4->setPalette(fuchsia);
    m_label4->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the mouse release on it stands in for a click.
    EventHook::on(m_label4, QEvent::MouseButtonRelease, [this] { Label4Click(); });
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("SpeedButton1"));
    m_button->setText(QStringLiteral("开始下载"));
    m_button->setAutoRaise(true);
    connect(m_button, &QToolButton::clicked, this, &OrderDownloadWindow::SpeedButton1Click);
    actions->addWidget(m_label4);
    actions->addStretch();
    actions->addWidget(m_button);
    layout->addLayout(actions);

    // Page 0 is "mo" (the progress log) and page 1 is "sf" (the province list), in the order they
    // are added below.
    m_notebook = new QStackedWidget(this);
    m_notebook->setObjectName(QStringLiteral("Notebook1"));
    auto *mo = new QWidget(m_notebook);
    mo->setObjectName(QStringLiteral("mo"));
    auto *moLayout = new QVBoxLayout(mo);
    moLayout->setContentsMargins(0, 0, 0, 0);
    m_memo1 = new QPlainTextEdit(mo);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setReadOnly(true);
    m_memo1->setPlainText(QStringLiteral("订单下载进度"));
    moLayout->addWidget(m_memo1);
    auto *sf = new QWidget(m_notebook);
    sf->setObjectName(QStringLiteral("sf"));
    auto *sfLayout = new QVBoxLayout(sf);
    sfLayout->setContentsMargins(0, 0, 0, 0);
    m_sf26 = new ThreeColumnList(sf);
    m_sf26->setObjectName(QStringLiteral("sf26"));
    m_sf26->setFlow(QListView::LeftToRight);
    m_sf26->setWrapping(true);
    m_sf26->setResizeMode(QListView::Adjust);
    sfLayout->addWidget(m_sf26);
    m_notebook->addWidget(mo);
    m_notebook->addWidget(sf);
    layout->addWidget(m_notebook, 1);

    // Memo2 stays hidden; it only mirrors MemoSync's memo list through memoChanged.
    m_memo2 = new QPlainTextEdit(this);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    m_memo2->hide();

    OrderDownload::Hooks &hooks = m_download.hooks;
    hooks.clearLog = [this] {
        m_memo1->clear();
        m_memo2->clear();
    };
    hooks.log = [this](const QString &line) { m_memo1->appendPlainText(line); };
    hooks.repaint = [this] { m_memo1->repaint(); };
    // The memo list is given to MemoSync before topats fires, so topatsExecute already sees it.
    hooks.afterDownload = [this](const QStringList &memo) {
        m_memoSync->setMemo(memo);
        m_topats->trigger();
    };

    // The hooks above capture this and read m_memoSync only when the download calls them, which
    // happens after construction has finished.
    m_memoSync = new MemoSync(hubHttp(), prompts(), hub, this);
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(MemoSync::intervalMs);
    m_memoSync->attachTimer(m_timer1);
    connect(m_timer1, &QTimer::timeout, this, [this] { m_toprs->trigger(); });
    m_topats = new QAction(this);
    m_topats->setObjectName(QStringLiteral("topats"));
    connect(m_topats, &QAction::triggered, this, &OrderDownloadWindow::topatsExecute);
    m_toprs = new QAction(this);
    m_toprs->setObjectName(QStringLiteral("toprs"));
    connect(m_toprs, &QAction::triggered, this, &OrderDownloadWindow::toprsExecute);
    m_mychk = new QAction(this);
    m_mychk->setObjectName(QStringLiteral("mychk"));
    connect(m_mychk, &QAction::triggered, this, &OrderDownloadWindow::mychkExecute);
    // MemoSync starts the after-download steps through the mychk action, which calls mychkExecute.
    m_memoSync->mychkExecute = [this] { m_mychk->trigger(); };
    connect(m_memoSync, &MemoSync::memoChanged, this,
            [this](const QStringList &memo) { m_memo2->setPlainText(memo.join(QLatin1Char('\n'))); });

    resize(620, 460);
    // FormCreate runs before itemChanged is connected. Otherwise setting the check states while
    // the list fills would call sf26Click and write config.area back.
    FormCreate();
    connect(m_sf26, &QListWidget::itemChanged, this, [this] { sf26Click(); });
}

void OrderDownloadWindow::FormCreate()
{
    const QDate today = clockNow().date();
    // The default window runs from 00:00:01 seven days ago to 23:59:59 today.
    m_start->setDateTime(QDateTime(today.addDays(-7), QTime(0, 0, 1)));
    m_end->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // The dates are reset on every call, but the province list is filled only once.
    if (m_sf26->count() > 0)
        return;
    // Without a database there are no provinces to offer; the hub has told the seller why.
    try {
        QString stored;
        QSqlQuery config = sqlRun(QStringLiteral("select area from config"));
        if (config.next())
            stored = config.value(0).toString();
        QSqlQuery states = sqlRun(QStringLiteral("SELECT area_name from state"));
        while (states.next()) {
            const QString name = states.value(0).toString();
            auto *item = new QListWidgetItem(name, m_sf26);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A province is checked when its name occurs in the stored area text, which
            // provinceList() wrote as "name-name-". An empty name is never checked.
            item->setCheckState(!name.isEmpty() && stored.contains(name) ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const SqlError &) {
    }
}

void OrderDownloadWindow::setNotebookPage(int page)
{
    // Any page other than 1 shows the progress log.
    m_notebook->setCurrentIndex(page == 1 ? 1 : 0);
}

int OrderDownloadWindow::notebookPage() const
{
    return m_notebook->currentIndex();
}

void OrderDownloadWindow::Label4Click()
{
    setNotebookPage(1);
}

QString OrderDownloadWindow::provinceList() const
{
    QString list;
    for (int i = 0; i < m_sf26->count(); ++i) {
        // Each checked province is followed by a dash, for example "浙江省-上海-". No checked province
        // gives an empty string, which the store reads as all provinces.
        if (m_sf26->item(i)->checkState() == Qt::Checked)
            list += m_sf26->item(i)->text() + QLatin1Char('-');
    }
    return list;
}

QString OrderDownloadWindow::flagList() const
{
    QString list;
    for (int k = 0; k < m_flags.size(); ++k) {
        // The flag number is the box's position: checking boxes 0 and 2 gives "0-2-".
        if (m_flags.at(k)->isChecked())
            list += QString::number(k) + QLatin1Char('-');
    }
    return list;
}

void OrderDownloadWindow::sf26Click()
{
    try {
        // Only the config row with id 1 is updated. If the write fails, the seller sees the error,
        // but the check marks on screen stay as they are.
        sqlRun(QStringLiteral("update config set area=? where id=1"), {provinceList()});
    } catch (const SqlError &e) {
        prompts().plain(QString::fromUtf8(e.what()));
    }
}

DownloadFilter OrderDownloadWindow::filter() const
{
    DownloadFilter f;
    f.start = m_start->dateTime();
    f.end = m_end->dateTime();
    // The current indices are used as they stand, including -1 for no rating.
    f.status = m_status->currentIndex();
    f.rating = m_rating->currentIndex();
    f.buyerNick = m_nick->text();
    f.provinces = provinceList();
    f.flags = flagList();
    return f;
}

void OrderDownloadWindow::SpeedButton1Click()
{
    // A question box of a running download must not start a second one.
    if (m_running)
        return;
    // Done's destructor sets m_running back to false on any way out of this method, including an
    // exception thrown by run().
    m_running = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_running};
    const DownloadFilter f = filter();
    // The log page is shown before the run so that its progress lines are visible as they arrive.
    setNotebookPage(0);
    m_download.run(f);
}

void OrderDownloadWindow::topatsExecute()
{
    m_memoSync->topatsExecute();
}

void OrderDownloadWindow::toprsExecute()
{
    m_memoSync->toprsExecute();
}

void OrderDownloadWindow::mychkExecute()
{
    if (afterDownloadSteps)
        afterDownloadSteps();
}

void OrderDownloadWindow::showEvent(QShowEvent *event)
{
    if (QWidget *main = parentWidget()) {
        QRect frame = frameGeometry();
        // Each time the dialog is shown it is centred on its parent's frame, whatever the parent's
        // position is at that moment.
        frame.moveCenter(main->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
