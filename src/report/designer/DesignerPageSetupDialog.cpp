/*
 * Shows one page's paper size, orientation, margins and background picture, and hands the edited
 * values back through setup(), backPicture(), backPictureChanged() and backPicturePrintable(),
 * writing nothing to the page itself. The constructor reads pageSetup(page) once, fills the spin
 * and combo boxes, and selects a matching preset. Choosing a preset copies its size into the width
 * and height boxes. Loading or clearing a picture only replaces m_back, sets m_backChanged and
 * relabels through showBack.
 */
#include "report/designer/DesignerPageSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DesignerEdits;

namespace {

// A spin box in millimetres with one decimal, from min up to ReportLimits::MaxPaperMm. The range
// is set before the value because QDoubleSpinBox clamps to its range, and its default maximum is
// 99.99.
QDoubleSpinBox *mmBox(double value, double min, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(min, ReportLimits::MaxPaperMm);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}

} // namespace

DesignerPageSetupDialog::DesignerPageSetupDialog(const ReportElement &page, DesignerPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_prompts(prompts), m_preset(new QComboBox(this)), m_orientation(new QComboBox(this)),
      m_backLabel(new QLabel(this)), m_printable(new QCheckBox(QStringLiteral("打印背景图片"), this)),
      m_back(page.backPicture())
{
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    const PageSetup s = pageSetup(page);
    double w = s.widthMm;
    double h = s.heightMm;
    // A landscape page stored wider than tall is shown with its sides exchanged, e.g. 297 × 210
    // shows as 210 × 297 with the second orientation item chosen; a 230 × 127 size is left as
    // stored.
    if (s.landscape && w > h && !(qFuzzyCompare(w, 230) && qFuzzyCompare(h, 127)))
        std::swap(w, h); // standard papers show their portrait sheet; the orientation turns it
    m_width = mmBox(w, 1, this);
    m_height = mmBox(h, 1, this);
    m_preset->setObjectName(QStringLiteral("paperBox"));
    // Item 0 is the custom entry, so preset i sits at index i + 1; when several presets match, the
    // last one stays chosen.
    m_preset->addItem(QStringLiteral("自定义"));
    for (const PaperPreset &p : paperPresets()) {
        m_preset->addItem(p.name);
        if (qFuzzyCompare(p.widthMm, w) && qFuzzyCompare(p.heightMm, h))
            m_preset->setCurrentIndex(m_preset->count() - 1);
    }
    // Connected after the initial choice, so building the dialog does not run presetChosen.
    connect(m_preset, &QComboBox::currentIndexChanged, this, &DesignerPageSetupDialog::presetChosen);
    m_width->setObjectName(QStringLiteral("paperWidthBox"));
    m_height->setObjectName(QStringLiteral("paperHeightBox"));
    m_orientation->setObjectName(QStringLiteral("orientationBox"));
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    m_orientation->setCurrentIndex(s.landscape ? 1 : 0);
    // The order left, top, right, bottom is the m_margins index order that the form rows and
    // setup() rely on.
    const double margins[4] = {s.leftMm, s.topMm, s.rightMm, s.bottomMm};
    const char *names[4] = {"leftMarginBox", "topMarginBox", "rightMarginBox", "bottomMarginBox"};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = mmBox(margins[i], 0, this);
        m_margins[i]->setObjectName(QString::fromLatin1(names[i]));
    }
    m_printable->setObjectName(QStringLiteral("backPrintableBox"));
    m_printable->setChecked(page.backPicturePrintable());

    auto *load = new QPushButton(QStringLiteral("载入背景图片"), this);
    auto *clear = new QPushButton(QStringLiteral("清除背景图片"), this);
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("背景图片"), QString(),
                                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
        // An empty path means no file was chosen.
        if (path.isEmpty())
            return;
        QImage image;
        QString error;
        // A picture that fails to load leaves m_back and m_backChanged as they were.
        if (!loadPictureFile(path, &image, &error)) {
            m_prompts.notice(this, error, windowTitle());
            return;
        }
        m_back = image;
        // m_backChanged tells a cleared picture from an untouched one; clearing sets it even when
        // there was no picture.
        m_backChanged = true;
        showBack();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_back = QImage();
        m_backChanged = true;
        showBack();
    });
    showBack();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("纸张"), m_preset);
    form->addRow(QStringLiteral("宽度"), m_width);
    form->addRow(QStringLiteral("高度"), m_height);
    form->addRow(QStringLiteral("方向"), m_orientation);
    form->addRow(QStringLiteral("左边距"), m_margins[0]);
    form->addRow(QStringLiteral("上边距"), m_margins[1]);
    form->addRow(QStringLiteral("右边距"), m_margins[2]);
    form->addRow(QStringLiteral("下边距"), m_margins[3]);
    auto *back = new QHBoxLayout;
    m_backLabel->setTextFormat(Qt::PlainText); // a file name
    back->addWidget(m_backLabel, 1);
    back->addWidget(load);
    back->addWidget(clear);
    form->addRow(QStringLiteral("背景"), back);
    form->addRow(m_printable);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void DesignerPageSetupDialog::presetChosen(int index)
{
    // Index 0 (custom) and -1 leave the boxes as typed; a preset writes its own width and height
    // and leaves the orientation alone.
    if (index <= 0)
        return;
    const PaperPreset &p = paperPresets().at(index - 1);
    m_width->setValue(p.widthMm);
    m_height->setValue(p.heightMm);
}

void DesignerPageSetupDialog::showBack()
{
    // For example, an 800 by 600 picture reads "800 × 600 像素".
    m_backLabel->setText(m_back.isNull() ? QStringLiteral("无")
                                         : QStringLiteral("%1 × %2 像素").arg(m_back.width()).arg(m_back.height()));
}

PageSetup DesignerPageSetupDialog::setup() const
{
    // Width and height are returned as the boxes hold them, so a standard paper in landscape
    // returns its portrait sides with landscape set.
    PageSetup s;
    s.widthMm = m_width->value();
    s.heightMm = m_height->value();
    s.landscape = m_orientation->currentIndex() == 1;
    s.leftMm = m_margins[0]->value();
    s.topMm = m_margins[1]->value();
    s.rightMm = m_margins[2]->value();
    s.bottomMm = m_margins[3]->value();
    return s;
}

bool DesignerPageSetupDialog::backPicturePrintable() const
{
    return m_printable->isChecked();
}
