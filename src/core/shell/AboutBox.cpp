/*
 * Builds a fixed-size dialog as one centred column: logo, a title in a larger bold font, the
 * version row, credits, two external links, the log file's path with a link that opens its folder,
 * and an OK button that closes the dialog. The version label starts empty. setVersion fills it and
 * version reads it back, so a caller sets it after construction.
 */
#include "core/shell/AboutBox.h"

#include "core/LogFile.h"
#include "core/Paths.h"
#include "core/net/Endpoints.h"
#include "core/shell/ProgramIcon.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("关于 vantorel"));
    // The size is fixed, so the rows below cannot make the dialog grow; adding rows means changing
    // this size too.
    setFixedSize(381, 406);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);

    auto *logo = new QLabel(this);
    logo->setPixmap(programIcon().pixmap(64, 64));
    logo->setAlignment(Qt::AlignHCenter);
    layout->addWidget(logo);

    auto *title = new QLabel(QStringLiteral("vantorel 网店订单打印发货软件"), this);
    title->setObjectName(QStringLiteral("Label1"));
    // The title font is the label's inherited font enlarged by four points and made bold, so it
    // follows the window font; a 9-point font gives 13.
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    auto *versionRow = new QHBoxLayout;
    versionRow->addStretch();
    versionRow->addWidget(new QLabel(QStringLiteral("版本号："), this));
    // Label3 is the only label kept as a member, because setVersion and version reach it after
    // construction.
    Label3 = new QLabel(this);
    Label3->setTextFormat(Qt::PlainText); // read from the program file
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addWidget(Label3);
    versionRow->addStretch();
    layout->addLayout(versionRow);

    auto *year = new QLabel(QStringLiteral("© 2024 vantorel 开发组"), this);
    year->setAlignment(Qt::AlignHCenter);
    layout->addWidget(year);

    auto *credits = new QLabel(QStringLiteral("本软件使用了 Qt、SQLite、libcurl、libsodium、"
                                              "FreeXL、libzip 与 Zint 等开源组件，谨此致谢。"),
                               this);
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignHCenter);
    layout->addWidget(credits);

    // One label per link: rich text would fold the blanks between them into one.
    auto link = [this](const char *name, const QString &url, const QString &text) {
        // The address is HTML-escaped before it goes into href, so a quote or ampersand in it
        // cannot break the anchor; the caption is inserted as given.
        auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text), this);
        label->setObjectName(QLatin1String(name));
        // With external links opened, a click goes straight to the desktop's URL handler and needs
        // no handler here.
        label->setOpenExternalLinks(true);
        return label;
    };
    auto *links = new QHBoxLayout;
    links->setSpacing(24);
    links->addStretch();
    links->addWidget(link("Label5", Endpoints::makerServer() + QLatin1Char('/'), QStringLiteral("官方网站")));
    links->addWidget(link("Label6", QStringLiteral("https://open.taobao.com/"), QStringLiteral("淘宝开放平台")));
    links->addStretch();
    layout->addLayout(links);

    // Where the program's log is, for a seller asking for help to send it along.
    auto *logTitle = new QLabel(QStringLiteral("求助时请附上运行日志："), this);
    logTitle->setAlignment(Qt::AlignHCenter);
    layout->addWidget(logTitle);
    // The path is read once, at construction; the click handler below captures this copy.
    const QString logFile = LogFile::defaultPath();
    auto *logPath = new QLabel(logFile, this);
    logPath->setObjectName(QStringLiteral("logFile"));
    logPath->setTextFormat(Qt::PlainText);
    logPath->setWordWrap(true);
    logPath->setAlignment(Qt::AlignHCenter);
    logPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(logPath);
    // The "#" target is never opened: external links stay off for this label, so a click only
    // emits linkActivated, which the handler below answers.
    auto *logFolder = new QLabel(QStringLiteral("<a href=\"#\">打开日志文件夹</a>"), this);
    logFolder->setObjectName(QStringLiteral("logFolder"));
    logFolder->setAlignment(Qt::AlignHCenter);
    connect(logFolder, &QLabel::linkActivated, this, [logFile] {
        // Before the first line there is no log folder yet; the data folder holding it opens then.
        const QString folder = QFileInfo(logFile).absolutePath();
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo::exists(folder) ? folder : Paths::dataDir()));
    });
    layout->addWidget(logFolder);
    layout->addStretch();

    auto *ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    // Being the default, this button is pressed by Enter; DialogKeys leaves a button the code made
    // default alone.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void AboutBox::setVersion(const QString &version) { Label3->setText(version); }

QString AboutBox::version() const { return Label3->text(); }
