/*
 * Shows a list of texts as exclusive radio buttons in a titled box. Each button's id in the button
 * group is its item index, so checkedId, button(index) and the clicked(index) signal all use item
 * indexes, and -1 means no button is checked.
 */
#include "desk/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString &objectName, const QString &title, QWidget *parent)
    : QGroupBox(title, parent), m_buttons(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(objectName);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(1);
    // idClicked fires on the user's clicks, not on setChecked, so setItemIndex emits nothing.
    connect(m_buttons, &QButtonGroup::idClicked, this, &RadioGroup::clicked);
}

void RadioGroup::setItems(const QStringList &items)
{
    for (QAbstractButton *b : m_buttons->buttons()) {
        m_buttons->removeButton(b);
        // A deleted widget drops out of the layout on its own, so the new buttons start at the
        // top.
        delete b;
    }
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        // Using i as the id is what lets button(index) and checkedId map straight to m_items.
        m_buttons->addButton(b, i);
        m_layout->addWidget(b);
    }
}

int RadioGroup::itemIndex() const { return m_buttons->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // Any index without a button, -1 or one past the end alike, falls through and clears the
    // choice.
    if (QAbstractButton *b = button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    m_buttons->setExclusive(false);
    for (QAbstractButton *b : m_buttons->buttons())
        b->setChecked(false);
    m_buttons->setExclusive(true);
}

QAbstractButton *RadioGroup::button(int index) const { return m_buttons->button(index); }
