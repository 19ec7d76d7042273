#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

// A titled group of radio buttons over a list of texts, one below the other, at most one of
// them chosen (itemIndex -1 while none is). clicked(index) follows the operator's clicks only.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    RadioGroup(const QString &objectName, const QString &title, QWidget *parent = nullptr);

    // Replaces the items; none is chosen afterwards.
    void setItems(const QStringList &items);
    QStringList items() const { return m_items; }
    int itemIndex() const;
    void setItemIndex(int index); // -1: none
    // The button of an item (nullptr when out of range).
    QAbstractButton *button(int index) const;

Q_SIGNALS:
    void clicked(int index);

private:
    QButtonGroup *m_buttons;
    QVBoxLayout *m_layout;
    QStringList m_items;
};
