/*
 * Builds the plain widget sections of the settings window's options page: order checks, print
 * options, courier recognition and the item-list options. Each function returns a new widget under
 * the given parent, holding check boxes and radio buttons made by addBoxes. addBoxes sets only the
 * caption and the object name, and nothing here checks a box, reads a stored value or connects a
 * signal.
 */
#include "detail/SettingsOptionPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace {
using Boxes = std::initializer_list<std::pair<const char *, const char *>>; // name, caption

// Works for any button class that takes a caption and a parent. The name is read as Latin-1 and
// the caption as UTF-8, and the boxes are added in list order.
template<typename Button>
void addBoxes(QWidget *parent, QBoxLayout *layout, Boxes boxes)
{
    for (const auto &[name, caption] : boxes) {
        auto *b = new Button(QString::fromUtf8(caption), parent);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
    }
}

// Returns the new widget and hands back its zero-margin vertical layout through layout, which the
// caller then fills.
QWidget *section(QWidget *parent, QBoxLayout *&layout)
{
    auto *w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}
} // namespace

namespace SettingsOptionPages {

QWidget *orderChecks(QWidget *parent)
{
    QBoxLayout *layout = nullptr;
    QWidget *w = section(parent, layout);
    layout->addWidget(new QLabel(QStringLiteral("订单自动检测项："), w));
    addBoxes<QCheckBox>(w, layout,
                        {{"ord1", "同买家旺旺存在不同收货地址"},
                         {"ord2", "同收货地址存在不同买家旺旺"},
                         {"ord3", "已付款未发货订单是否有退款申请未确认"},
                         {"ord4", "同买家旺旺是否有未付款订单"},
                         {"ord5", "同买家同地址多笔订单自动合并"},
                         {"ord6", "同买家旺旺是否有最近快递打印记录"}});
    auto *group = new QGroupBox(QStringLiteral("订单下载后检测"), w);
    auto *choices = new QHBoxLayout(group);
    // The three radios share the group box as parent, so Qt makes them exclusive; none is checked
    // at start.
    addBoxes<QRadioButton>(group, choices,
                           {{"tj2", "下载后提示检测"}, {"tj1", "下载后自动检测"}, {"tj3", "需要时检测订单"}});
    choices->addStretch();
    layout->addWidget(group);
    return w;
}

QWidget *printOptions(QWidget *parent)
{
    QBoxLayout *layout = nullptr;
    QWidget *w = section(parent, layout);
    addBoxes<QCheckBox>(w, layout,
                        {{"allone", "快递单/出货单同时一键打印(有多台打印机时可选)"},
                         {"prview", "打印前预览打印效果"},
                         {"dialog", "打印机选择对话框"},
                         {"ao", "快递单号自动智能联想"},
                         {"grid1", "主窗口表格背景与旗帜同色"},
                         {"grid2", "主窗口表格灰白间隔"}});
    return w;
}

QWidget *recognition(QWidget *parent)
{
    auto *w = new QWidget(parent);
    // Unlike the other sections this one is a single horizontal row; the stretch after the five
    // boxes keeps them to the left.
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("快递自动识别："), w));
    addBoxes<QCheckBox>(w, layout,
                        {{"reg1", "1.卖家备注"},
                         {"reg2", "2.买家留言"},
                         {"reg3", "3.范围指定"},
                         {"reg4", "4.快递派送范围"},
                         {"reg5", "5.默认快递"}});
    layout->addStretch();
    return w;
}

QWidget *itemList(QWidget *parent)
{
    QBoxLayout *layout = nullptr;
    QWidget *w = section(parent, layout);
    addBoxes<QCheckBox>(w, layout, {{"kdlist", "快递单上打印订单明细"}});

    // Puts the column options group and the refuse box side by side under kdlist.
    auto *row = new QHBoxLayout;
    auto *group = new QGroupBox(QStringLiteral("快递单打印订单明细选项"), w);
    auto *columns = new QVBoxLayout(group);
    addBoxes<QCheckBox>(group, columns,
                        {{"title", "商品标题"},
                         {"sku", "商品销售属性"},
                         {"outiid", "商家编码"},
                         {"outerid", "商家子编码"},
                         {"price", "商品价格"},
                         {"num", "商品数量"}});
    row->addWidget(group);
    addBoxes<QCheckBox>(w, row, {{"refuse", "仅打印买家已付款订单 排除有退款订单  "}});
    // itemAt(1) is the refuse box, the item after the group; it is kept at the top instead of
    // centred beside the taller group.
    row->setAlignment(row->itemAt(1)->widget(), Qt::AlignTop);
    row->addStretch();
    layout->addLayout(row);

    // Kept where operators know it; everything on this page is stored as it is set.
    auto *save = new QPushButton(QStringLiteral("帐号保存"), w);
    // The button is not the dialog's default, so Enter in another widget does not press it.
    save->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addStretch();
    layout->addLayout(buttons);
    return w;
}

} // namespace SettingsOptionPages
