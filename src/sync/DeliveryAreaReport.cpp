#include "sync/DeliveryAreaReport.h"

#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/net/HttpClient.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DeliveryAreaReport::DeliveryAreaReport(Settings &settings, DataHub &hub, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_hub(hub)
{
    setObjectName(QStringLiteral("TForm16"));
    setWindowTitle(QStringLiteral("快递派送范围"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(640, 460);

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("客户详细地址："), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(group);
    Label1 = new QLabel(QStringLiteral("地址："), group);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText); // coverage texts come from the gateway
    Label1->setWordWrap(true);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    groupLayout->addWidget(Label1);
    layout->addWidget(group);

    memo1 = new QPlainTextEdit(this);
    memo1->setObjectName(QStringLiteral("memo1"));
    memo1->setReadOnly(true);
    layout->addWidget(memo1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto addButton = [this, buttons](const char *name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        return button;
    };
    connect(addButton("Button2", QStringLiteral("更新派送范围")), &QPushButton::clicked, this,
            &DeliveryAreaReport::Button2Click);
    QPushButton *ok = addButton("Button1", QStringLiteral("确 定"));
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    layout->addLayout(buttons);
}

// Built per use: the data folder and the current shop are read when the operator asks.
DeliveryAreaLookup DeliveryAreaReport::lookup() const
{
    return DeliveryAreaLookup(m_settings, m_hub, hubHttp(), prompts(), Paths::dataDir());
}

void DeliveryAreaReport::showView(const DeliveryAreaLookup::View &view)
{
    if (!view.filled)
        return;
    Label1->setText(view.label);
    memo1->setPlainText(view.lines.join(QLatin1Char('\n')));
}

void DeliveryAreaReport::showForCurrentOrder()
{
    const DeliveryAreaLookup::View view = lookup().report();
    showView(view);
    if (!view.show)
        return;
    // Asked from a modal dialog (the order dialog), the report is modal above it: as a plain
    // window it would be blocked by that dialog's modality until the dialog closed.
    const QWidget *modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != wanted) {
        hide(); // the modality of a shown window does not change
        setWindowModality(wanted);
    }
    if (!isVisible() && parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(parentWidget()->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void DeliveryAreaReport::Button2Click() { showView(lookup().refresh()); }
