#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class BatchPrinter;
class DataHub;
class Settings;
class ShipmentRecorder;

// The order detail dialog's four buttons: the waybill of the opened order, the packing list of
// its group, the one-key print and the shipment of the group, online or with the seller's own
// carrier. No widgets: the dialog hands over what it shows through DetailHost.
//
// Printing goes through the hub's print road; a finished waybill marks the group printed and
// logs it (BatchPrinter::afterpr), a finished packing list marks the orders it held. Shipping
// asks the marketplace for each order's state and ships only those still waiting
// (ShipmentRecorder::confirm), recording each result before it is shown, so nothing shows a
// shipment that is not on disk. A run that cannot tell whether an order shipped stops there:
// the next click asks the marketplace again instead of sending twice.
//
// Database and print failures (SqlError, PrintError) go to the caller's error box.
class SinglePrintShip : public QObject
{
    Q_OBJECT
public:
    // What the dialog shows of the opened order.
    class DetailHost
    {
    public:
        virtual ~DetailHost() = default;
        virtual qint64 rowId() const = 0;               // the opened order's row
        virtual QString tid() const = 0;                // its order number
        virtual QStringList groupTids() const = 0;      // the order and its merged orders, in print-job order
        virtual bool templateChosen() const = 0;        // an entry of mkd is selected
        virtual QString templateText() const = 0;       // the text of mkd
        virtual void selectTemplateText() = 0;          // highlights the text of mkd
        virtual QString trackingText() const = 0;       // DBEdit9 as typed
        virtual QString noteText() const = 0;           // totals, messages and memos of the group
        // Edits written and the hub's addr on the order or its group; false when the edits could
        // not be stored or addr not read (the operator has been told).
        virtual bool prdata(bool onlyThisOrder) = 0;
        virtual bool postEdits() = 0; // edits of the fields written; false as above
        virtual void closeDialog() = 0;                 // closes as the operator would (its closing check runs)
        virtual void setBusy(bool busy) = 0;            // the four buttons off while a command runs
    };

    SinglePrintShip(DataHub &hub, BatchPrinter &printer, ShipmentRecorder &recorder, const Settings &settings,
                    DetailHost &host, QObject *parent = nullptr);

    // "一键打印" / "快递单": asks first when the group has messages or memos.
    void ToolButton1Click();
    // The opened order's waybill on its stored template; with one-key printing on, the
    // packing list follows whether or not the waybill printed.
    void oneprintExecute();
    // "交易清单": the packing list, of the order alone for the narrow receipt template.
    void N1Click();
    // "在线下单" / "自己联系": the tracking number is checked, an unprinted order offers its
    // print first, then the group ships.
    void ToolButton2Click() { gate(true); }
    void N2Click() { gate(false); }
    void onlineExecute() { ship(true); }
    void onselfExecute() { ship(false); }

    // Whether one of the commands runs (a message box of it may be open).
    bool isRunning() const { return m_depth > 0; }

    // Texts of the shipment gate and run.
    static QString printQuestion(bool online);
    static QString shipQuestion(bool online);
    static QString missingNumber(bool online);
    static QString wrongNumber();
    static QString inDoubtLine(const QString &tid);

    // The packing-list template (its mplist path) the last list print chose.
    const QString &listTemplatePath() const { return m_listTemplatePath; }

private:
    class Running;
    struct Carrier
    {
        bool known = false;
        QString companyCode;
        QString pattern;
    };
    static Carrier carrierOf(const QString &printmoudle);
    void gate(bool online);
    void ship(bool online);

    DataHub &m_hub;
    BatchPrinter &m_printer;
    ShipmentRecorder &m_recorder;
    const Settings &m_settings;
    DetailHost &m_host;
    QString m_listTemplatePath;
    int m_depth = 0;
};
