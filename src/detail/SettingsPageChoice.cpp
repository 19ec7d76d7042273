/*
 * Turns sender names and page numbers into the shown page, the open panel group and the sync
 * item's state. openGroup sets the group and choose sets the page; choose also returns the extra
 * steps the window must take.
 */
#include "detail/SettingsPageChoice.h"

int SettingsPageChoice::pageOfSender(const QString &name, SenderKind kind)
{
    // An empty name gives -1 here and a panel name under three characters gives an index past its
    // end; both return -1 below.
    const qsizetype at = kind == SenderKind::Panel ? 2 : name.size() - 1;
    if (at < 0 || at >= name.size())
        return -1;
    const QChar c = name.at(at);
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
}

QList<int> SettingsPageChoice::groupOf(int button)
{
    switch (button) {
    case 1: return {1, 2, 3};
    case 6: return {6, 7, 8, 9};
    case 0: return {0};
    case 4: return {4, 5};
    default: return {};
    }
}

int SettingsPageChoice::buttonOfPage(int page)
{
    // Pages 10 and 11 sit in no group, so they go to control6 before the group search.
    if (page == 10 || page == 11)
        return 6;
    for (int button : Buttons)
        if (groupOf(button).contains(page))
            return button;
    return -1;
}

void SettingsPageChoice::openGroup(int button)
{
    if (!groupOf(button).isEmpty())
        m_group = button;
}

bool SettingsPageChoice::panelVisible(int panel) const { return groupOf(m_group).contains(panel); }

SettingsPageChoice::Steps SettingsPageChoice::choose(int page)
{
    Steps steps;
    if (page < 0 || page >= PageCount)
        return steps;
    m_page = page;
    switch (page) {
    case 3: steps.reloadOffsets = true; break;
    case 6: m_syncItem = true; break;
    case 9: steps.focusDistrictGrid = true; break;
    // Pages 3 and 9 leave the sync item as it was.
    default: m_syncItem = false; break;
    }
    return steps;
}
