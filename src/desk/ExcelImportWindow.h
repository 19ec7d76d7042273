#pragma once

#include "desk/OrderImport.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class OrderGrid;
class PictureProgressBar;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class SheetModel;
class Workbook;

// Imports orders from an Excel workbook (OrderImport.h); shown modally, on top, centred on the
// main window. Controls by object name:
//
//   left:  getfs "打开表格文件" in the frame Shape1; fs (the file); grids (the worksheets);
//          ListBox1 (the worksheet's columns), ">>>", ListBox2 (the order fields); Label3
//          "添加对应项" (also a double click in ListBox2), Label4 "删除对应项"; ListBox3 (rules)
//   right: SpeedButton1 "导入数据" in the frame Shape2; the progress bar (Image1, Image3 with
//          the fill bar, Image2); mydata, the worksheet shown
//
// The rules stay when another workbook is opened and go when another worksheet is chosen.
class ExcelImportWindow : public QDialog
{
    Q_OBJECT
public:
    // The order fields follow the column order toptrades (the paid-queue grid) has now; without
    // it, the grid's designed order.
    explicit ExcelImportWindow(QWidget *parent = nullptr, const OrderGrid *toptrades = nullptr);
    ~ExcelImportWindow() override;

    // The file dialog: the chosen path, or empty when cancelled. Tests replace it.
    std::function<QString()> chooseFile;

    QList<OrderImport::Rule> rules() const { return m_rules; }
    QString sheet() const { return m_sheet; }

public Q_SLOTS:
    void getfsClick();          // 打开表格文件
    void gridsChange(int index); // another worksheet chosen in grids
    void Label3Click();         // 添加对应项
    void Label4Click();         // 删除对应项
    void SpeedButton1Click();   // 导入数据

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString askFile();
    bool openWorkbook(const QString &path, QString *reason);
    bool showSheet(const QString &sheet, QString *reason);
    void forgetWorkbook();
    // The open workbook's failure for the operator; its detail goes to the log.
    QString failureText(const QString &what) const;
    void sizeColumns();
    void addRule(const OrderImport::Rule &rule);

    QString m_fileName; // the last file chosen, as the dialog keeps it
    std::unique_ptr<Workbook> m_book;
    QString m_sheet;
    QList<OrderImport::Rule> m_rules;
    QList<OrderImport::Target> m_targets; // in ListBox2's order

    QPushButton *m_getfs;
    QLineEdit *m_fs;
    QComboBox *m_grids;
    QListWidget *m_sources;
    QListWidget *m_targetList;
    QListWidget *m_ruleList;
    QPushButton *m_import;
    PictureProgressBar *m_progress;
    QTableView *m_mydata;
    SheetModel *m_model;
};
