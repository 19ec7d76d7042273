#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class DataHub;
class HubDataset;
class OrderDesk;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class RadioGroup;

// The filter controls of the queue pages, in the left columns the order desk leaves for them,
// and what they do (the texts are QueueFilter's):
//
//   paid page (0)        sqlkey "查找内容" + SpeedButton8 "查询订单"; sqlfield "选择筛选字段";
//                        flagc "排除" + flags "旗帜颜色"; the hidden Label8; prname "快递名称：";
//                        area0 (provinces); "订单体检状态" and the check tree Tin; Image2 + ts1.
//                        Filters go to MemTableEh1 on the base ts1.
//   packing lists (2)    "发货单筛选：" RadioButton1/RadioButton2; prname1 "快递类型";
//                        "快递单打印时间" over the desk's mylisttime; Image3 + ts2.
//                        Filters go to trades on the base ts2.
//   all orders (4)       "按订单交易类型筛选" tq1; "按快递类型筛选" tq2; "按打印时间筛选" over the
//                        desk's tq3; Image6 + Label15; Edit1 "任意关键字段查询" + Image7 above tall.
//                        Each filter replaces the whole filter of trades.
//
// Building it fills the desk's hooks: the lists when the database opens (filterExecute), and
// steps 3 and 4 of showing the paid page (ts1Click, refillCheckTree). A filter the database
// refuses is shown and the grid stays on its previous filter and rows.
class QueueFilterColumns : public QObject
{
    Q_OBJECT
public:
    QueueFilterColumns(OrderDesk &desk, DataHub &hub, QObject *parent = nullptr);
    // Takes the controls off the pages and empties the desk's hooks.
    ~QueueFilterColumns() override;

    // Refills the provinces (area0, none checked) and the express types (prname, prname1, tq2,
    // none chosen) from the paid orders. Also for the order download. Throws SqlError.
    void filterExecute();
    // Puts these express types into prname, prname1 and tq2, none chosen.
    void setExpressTypes(const QStringList &names);
    // Refills the check tree with the messages of the paid orders (the nodes in reverse order,
    // nothing selected); without any message the tree keeps its nodes. Then expands it. Throws
    // SqlError.
    void refillCheckTree();
    // Empties the check tree (when a download starts).
    void clearCheckTree();

    // The message tree Tin.
    QTreeWidget *checkTree() const { return m_Tin; }

public Q_SLOTS:
    // Paid page
    void SpeedButton8Click(); // the field search (also Enter in sqlkey)
    void sqlfieldClick();     // remembers the chosen item's condition in Label8's hint
    void flagsClick();        // flags and flagc
    void prnameClick();
    void area0Click();
    void TinClick();
    void ts1Click(); // clears the page's controls and filters (also Image2)
    // Packing-list page
    void RadioButton1Click(); // both radio buttons
    void prname1Click();
    void mylisttimeClick();
    void ts2Click(); // also Image3
    // All-orders page
    void tq1Click();
    void tq2Click();
    void tq3Click();
    void Image7Click();  // the keyword search (also Enter in Edit1)
    void Label15Click(); // also Image6

private:
    void buildPaidColumn();
    void buildListColumn();
    void buildAllColumn();
    QWidget *clearRow(QWidget *parent, const char *picture, const char *label, void (QueueFilterColumns::*clear)());
    QLineEdit *searchBox(const char *name, const QString &placeholder, QWidget *parent);
    void watchClicks(QTreeWidget *tree, void (QueueFilterColumns::*click)());
    // Puts controls above a page's print-time tree and the clear row below it; a click in the
    // tree runs click.
    void placeAround(QTreeWidget *times, const QList<QWidget *> &above, QWidget *below,
                     void (QueueFilterColumns::*click)());
    // Sets a filter; one the database refuses is shown, and the dataset goes back to the filter
    // and rows it had.
    void apply(HubDataset *dataset, const QString &where);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<OrderDesk> m_desk;
    DataHub &m_hub;
    QList<QPointer<QWidget>> m_built; // what this class put on the pages

    // Paid page
    QLineEdit *m_sqlkey = nullptr;
    QComboBox *m_sqlfield = nullptr;
    QCheckBox *m_flagc = nullptr;
    QComboBox *m_flags = nullptr;
    QLabel *m_Label8 = nullptr;
    RadioGroup *m_prname = nullptr;
    QListWidget *m_area0 = nullptr;
    QTreeWidget *m_Tin = nullptr;
    bool m_area0Toggled = false; // a click that toggled a check has filtered already
    // Packing-list page
    QRadioButton *m_RadioButton1 = nullptr;
    QRadioButton *m_RadioButton2 = nullptr;
    RadioGroup *m_prname1 = nullptr;
    // All-orders page
    QTreeWidget *m_tq1 = nullptr;
    RadioGroup *m_tq2 = nullptr;
    QLineEdit *m_Edit1 = nullptr;
    // The trees whose clicks run a command: Tin, mylisttime, tq1, tq3 (by viewport).
    QList<std::pair<QObject *, void (QueueFilterColumns::*)()>> m_treeClicks;
};
