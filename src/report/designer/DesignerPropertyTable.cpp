#include "report/designer/DesignerPropertyTable.h"

#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerDocument.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

DesignerPropertyTable::DesignerPropertyTable(DesignerDocument *document, DesignerPrompts *prompts, QWidget *parent)
    : QWidget(parent), m_document(document), m_prompts(prompts), m_table(new QTableWidget(0, 2, this))
{
    setObjectName(QStringLiteral("propertyTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    connect(m_table, &QTableWidget::itemChanged, this, &DesignerPropertyTable::edited);
    connect(document, &DesignerDocument::selectionChanged, this, &DesignerPropertyTable::refresh);
    connect(document, &DesignerDocument::changed, this, &DesignerPropertyTable::refresh);
    connect(document, &DesignerDocument::pageChanged, this, &DesignerPropertyTable::refresh);
    refresh();
}

void DesignerPropertyTable::refresh()
{
    const QList<ReportElement> selection = m_document->selection();
    const ReportElement element =
        selection.size() == 1 ? selection.first() : selection.isEmpty() ? m_document->page() : ReportElement();
    const QList<std::pair<QString, QString>> attributes =
        element ? element.node()->attributes() : QList<std::pair<QString, QString>>();
    bool sameRows = element == m_element && m_table->rowCount() == attributes.size();
    for (int i = 0; sameRows && i < int(attributes.size()); ++i)
        sameRows = m_table->item(i, 0)->text() == attributes[i].first;
    m_filling = true;
    if (sameRows) {
        // Texts only: the items stay, which matters while one of them reports its own edit.
        for (int i = 0; i < int(attributes.size()); ++i)
            if (m_table->item(i, 1)->text() != attributes[i].second) {
                m_table->item(i, 1)->setText(attributes[i].second);
                m_table->item(i, 1)->setToolTip(attributes[i].second);
            }
    } else if (m_editing) {
        // Rows come and go only once the edited item has finished reporting.
        QMetaObject::invokeMethod(this, &DesignerPropertyTable::refresh, Qt::QueuedConnection);
    } else {
        m_element = element;
        m_table->setRowCount(0);
        m_table->setRowCount(int(attributes.size()));
        for (int i = 0; i < int(attributes.size()); ++i) {
            auto *name = new QTableWidgetItem(attributes[i].first);
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_table->setItem(i, 0, name);
            auto *value = new QTableWidgetItem(attributes[i].second);
            value->setToolTip(attributes[i].second); // a value can be longer than its column
            m_table->setItem(i, 1, value);
        }
        // Every attribute's name whole.
        m_table->resizeColumnToContents(0);
    }
    m_filling = false;
}

void DesignerPropertyTable::edited(QTableWidgetItem *item)
{
    if (m_filling || !m_element || item->column() != 1)
        return;
    const QString name = m_table->item(item->row(), 0)->text();
    const QString value = item->text();
    m_editing = true;
    bool done = false;
    if (name == QLatin1String("Name")) {
        QString error;
        done = m_document->rename(m_element, value, &error);
        if (!done && !error.isEmpty()) {
            DesignerPrompts &prompts = m_prompts ? *m_prompts : DesignerPrompts::dialogs();
            prompts.notice(this, error, QStringLiteral("属性"));
        }
    } else {
        std::optional<QString> v;
        if (!value.isEmpty())
            v = value;
        done = m_document->changeAttributes({{m_element, name, v}}, QStringLiteral("设置%1").arg(name));
    }
    // A refused or empty edit shows the stored value again.
    if (!done)
        refresh();
    m_editing = false;
}
