/*
 * Builds the "基本设置" page from a table of column names and captions and ties its edits to the data
 * hub's seller dataset. The first profileFields entries fill the two-column profile group and the
 * rest fill the packing-list group. addEdit records each edit in m_edits by column, and that map
 * is what the widget mapper, fields() and the clearing loops walk. The shop combo mirrors
 * Settings' shop list and current shop and writes back only on the operator's pick. showRow is the
 * one place that loads the edits from the dataset and ends an unsaved new profile.
 */
#include "detail/SellerProfilePage.h"

#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "detail/EventHook.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Captions of the profile edits; a multi-line edit is marked.
struct FieldInfo
{
    // Used as the edit's object name, as its key in m_edits and as the dataset column it is mapped
    // to.
    const char *column;
    const char *caption;
    // Makes the edit a 44-pixel QPlainTextEdit instead of a QLineEdit; in the profile group it
    // also spans two grid rows.
    bool multiLine;
};
constexpr std::array<FieldInfo, 17> fieldInfo{{
    {"seller_nick", "旺  旺：", false},
    {"seller_name", "姓  名：", false},
    {"seller_mobile", "手  机：", false},
    {"seller_phone", "固  话：", false},
    {"seller_state", "省/市：", false},
    {"seller_city", "县/市：", false},
    {"seller_district", "区/镇：", false},
    {"seller_zip", "邮 编：", false},
    {"seller_address", "地  址：", true},
    {"seller_unit", "单  位：", true},
    {"other1", "自定义1：", false},
    {"other2", "自定义2：", false},
    {"other3", "自定义3：", false},
    {"other4", "自定义4：", false},
    {"seller_title", "发货单标题：", false},
    {"seller_web", "店铺网址：", false},
    {"seller_note", "掌柜提醒：", true},
}};
// Entries 0 to 13 go to buildProfile, entries 14 to 16 to buildPackingList.
constexpr int profileFields = 14; // the rest belong to the packing-list group

const FieldInfo &infoOf(int i) { return fieldInfo[std::size_t(i)]; }

QByteArray textProperty(QWidget *edit)
{
    // Names the property that the mapper, fields() and the clearing loops read and write:
    // plainText for a multi-line edit, text for a line edit.
    return qobject_cast<QPlainTextEdit *>(edit) ? QByteArrayLiteral("plainText") : QByteArrayLiteral("text");
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

SellerProfilePage::SellerProfilePage(Settings *settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_profiles(*settings), m_authorisation(*settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("默认店铺："), this));
    m_shops = new QComboBox(this);
    m_shops->setObjectName(QStringLiteral("ComboBox2"));
    m_shops->setPlaceholderText(QStringLiteral("选择用户"));
    m_shops->setMinimumWidth(160);
    top->addWidget(m_shops);
    QPushButton *add = button(this, "SpeedButton1", "添加用户");
    QPushButton *save = button(this, "SpeedButton2", "参数保存");
    QPushButton *remove = button(this, "SpeedButton3", "删除用户");
    for (QPushButton *b : {add, save, remove})
        top->addWidget(b);
    auto *fill = new QLabel(QStringLiteral("<u>自动获取店铺信息</u>"), this);
    fill->setObjectName(QStringLiteral("Label5"));
    fill->setCursor(Qt::PointingHandCursor);
    QPalette link = fill->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    fill->setPalette(link);
    top->addWidget(fill);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(buildProfile());
    layout->addWidget(buildPackingList());

    // Without a data hub no mapper is made; showRow then returns at once and the edits stay empty
    // as built.
    if (DataHub *hub = DataHub::instance()) {
        m_seller = hub->seller;
        m_mapper = new QDataWidgetMapper(this);
        m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit); // "参数保存" stores
        m_mapper->setModel(m_seller);
        // Opening, closing and moving the dataset all redisplay the row, so each of them drops an
        // unsaved new profile.
        connect(m_seller, &HubDataset::opened, this, &SellerProfilePage::showRow);
        connect(m_seller, &HubDataset::closed, this, &SellerProfilePage::showRow);
        connect(m_seller, &HubDataset::currentRowChanged, this, &SellerProfilePage::showRow);
    }

    connect(add, &QPushButton::clicked, this, &SellerProfilePage::SpeedButton1Click);
    connect(save, &QPushButton::clicked, this, &SellerProfilePage::SpeedButton2Click);
    connect(remove, &QPushButton::clicked, this, &SellerProfilePage::SpeedButton3Click);
    // The label is not a button, so a mouse release on it is what runs Label5Click.
    EventHook::on(fill, QEvent::MouseButtonRelease, [this] { Label5Click(); });
    // Only the operator's choice switches; filling the list from code does not.
    connect(m_shops, &QComboBox::activated, this, [this](int index) {
        m_settings->switchShop(m_shops->itemData(index).toInt());
    });
    // A change in the shop list rebuilds the combo; a change of current shop only reselects an
    // item.
    connect(m_settings, &Settings::shopsChanged, this, &SellerProfilePage::fillShops);
    connect(m_settings, &Settings::currentShopChanged, this, &SellerProfilePage::followCurrentShop);
    // Fills the combo and shows the row once now, for the state that exists before any signal
    // arrives.
    fillShops();
    showRow();
}

QWidget *SellerProfilePage::addEdit(const QString &column, bool multiLine)
{
    QWidget *edit = nullptr;
    if (multiLine) {
        auto *memo = new QPlainTextEdit(this);
        // Tab moves on to the next edit instead of inserting a tab character.
        memo->setTabChangesFocus(true);
        memo->setFixedHeight(44);
        edit = memo;
    } else {
        edit = new QLineEdit(this);
    }
    edit->setObjectName(column);
    m_edits.insert(column, edit);
    return edit;
}

QWidget *SellerProfilePage::buildProfile()
{
    auto *group = new QGroupBox(QStringLiteral("用户设置 "), this);
    auto *grid = new QGridLayout(group);
    // Two columns: the short fields on the left, address, company and free fields on the right.
    const int half = 8;
    // Holds the next free grid row of each side; a multi-line field takes two rows. With half = 8,
    // both sides end at eight rows: eight single fields on the left, and two two-row fields plus
    // four single ones on the right.
    std::array<int, 2> rows{0, 0};
    for (int i = 0; i < profileFields; ++i) {
        const FieldInfo &f = infoOf(i);
        const int side = i < half ? 0 : 1;
        int &row = rows[std::size_t(side)];
        grid->addWidget(new QLabel(QString::fromUtf8(f.caption), group), row, side * 2, Qt::AlignRight | Qt::AlignTop);
        const int span = f.multiLine ? 2 : 1;
        grid->addWidget(addEdit(QLatin1String(f.column), f.multiLine), row, side * 2 + 1, span, 1);
        row += span;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return group;
}

QWidget *SellerProfilePage::buildPackingList()
{
    auto *group = new QGroupBox(QStringLiteral(" 出货单参数设置 "), this);
    auto *grid = new QGridLayout(group);
    // With 17 entries this puts the title at row 0, column 0, the web address at row 0, column 2,
    // and the note at row 1 spanning columns 1 to 3.
    for (int i = profileFields; i < int(fieldInfo.size()); ++i) {
        const FieldInfo &f = infoOf(i);
        const int at = i - profileFields;
        // Title and address side by side, the note under them.
        const int row = f.multiLine ? 1 : 0;
        const int col = f.multiLine ? 0 : at * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(f.caption), group), row, col, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(addEdit(QLatin1String(f.column), f.multiLine), row, col + 1, 1, f.multiLine ? 3 : 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return group;
}

void SellerProfilePage::fillShops()
{
    // clear and addItem send no activated, so refilling never switches the shop.
    m_shops->clear();
    for (const Muser &shop : m_settings->shops())
        m_shops->addItem(shop.name, shop.id);
    followCurrentShop();
}

void SellerProfilePage::followCurrentShop()
{
    // findData returns -1 when the current shop id is not listed; that leaves no item chosen and
    // shows the "选择用户" placeholder.
    m_shops->setCurrentIndex(m_shops->findData(m_settings->currentShopId()));
}

void SellerProfilePage::groupOpened()
{
    // An empty nick leaves the dataset on whatever row it is on.
    if (m_seller && !m_settings->currentNick().isEmpty())
        m_seller->locate(QStringLiteral("seller_nick"), m_settings->currentNick());
    showRow();
}

int SellerProfilePage::shownId() const
{
    // A new profile has no row yet, and 0 makes SellerProfiles insert one.
    if (m_adding || !m_seller)
        return 0;
    return m_seller->currentValue(QStringLiteral("id")).toInt();
}

// The edits show the dataset's current row again; a new profile not saved is dropped.
void SellerProfilePage::showRow()
{
    // Any redisplay ends adding, so a later save writes the shown row instead of inserting.
    m_adding = false;
    if (!m_mapper)
        return;
    if (!m_mapped && m_seller->isOpen()) { // the columns are known once the dataset has opened
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
            m_mapper->addMapping(it.value(), m_seller->fieldIndex(it.key()), textProperty(it.value()));
        m_mapped = true;
    }
    const int row = m_seller->currentRow();
    if (row >= 0) {
        // revert reloads every mapped edit from the model and overwrites text typed since; with
        // ManualSubmit the mapper never writes back.
        m_mapper->setCurrentIndex(row);
        m_mapper->revert();
    } else {
        // With no current row the edits are emptied rather than left showing the last row.
        for (QWidget *edit : std::as_const(m_edits))
            edit->setProperty(textProperty(edit), QString());
    }
}

SellerProfiles::Fields SellerProfilePage::fields() const
{
    SellerProfiles::Fields out;
    // Every edit's text is returned, empty ones included, keyed by column.
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        out.insert(it.key(), it.value()->property(textProperty(it.value())).toString());
    return out;
}

void SellerProfilePage::SpeedButton1Click()
{
    // Clears through the same properties the mapper uses; nothing is written to the dataset.
    for (QWidget *edit : std::as_const(m_edits))
        edit->setProperty(textProperty(edit), QString());
    m_adding = true;
    // seller_nick is always in m_edits, since fieldInfo lists it first.
    m_edits.value(QStringLiteral("seller_nick"))->setFocus();
}

void SellerProfilePage::SpeedButton2Click()
{
    // On Refused the edits keep what was typed; only a Stored result is redisplayed here, from the
    // dataset that writeProfile refreshed.
    if (m_profiles.save(shownId(), fields()) == SellerProfiles::Saved::Stored)
        showRow();
}

void SellerProfilePage::SpeedButton3Click()
{
    // With shownId 0 (adding, or no dataset) no row is deleted, and showRow then brings the edits
    // back to the dataset's current row.
    m_profiles.remove(shownId());
    showRow();
}

void SellerProfilePage::Label5Click() { m_authorisation.fillProfile(); }
