#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

class DataHub;
class HttpClient;
class Prompts;
class StepTimer;

// Fetches the delivery coverage of express companies from the maker's server and stores it per
// district in kdarea, on two timers so that the window stays usable:
//   - the download timer (Timer1, 10 s) fetches one missing coverage file per tick into the data
//     folder ("<code>.txt") and stops once every queued company has its file;
//   - the store timer (Timer2, 5 ms) reads the files in queue order and stores their lines in
//     batches of about 15 ms, one transaction each, then reports.
// The downloads of later companies overlap the storing of earlier ones.
//
// A coverage file is GBK text, one line per district: four quoted comma-text fields
// "area_id","code","cover","uncover", with "<br>" standing for a line break in the texts. Each
// line updates the rows of its district and company, or inserts one (num 0). Every field is
// bound, so apostrophes and brackets are stored as they are. A file that is not GBK text (say,
// UTF-8) is not stored at all, and a line whose district is not six digits is skipped.
//
// Nothing is lost or retried for ever: a company code that cannot be a file name is never asked
// for, a company whose download fails three ticks running is dropped, a line without four fields
// or that fails three times is skipped; all of them, and files that are not GBK, are named in one
// message at the end.
class CoverageSync : public QObject
{
    Q_OBJECT
public:
    enum Entry {
        AllCompanies, // "网点同步": every company of the waybill templates
        OneCompany,   // "派送范围同步": the company of the current template
    };
    enum Picture { NoPicture, Loading, Done };
    Q_ENUM(Picture)

    static constexpr int downloadIntervalMs = 10000;
    static constexpr int storeIntervalMs = 5;
    static constexpr int batchMs = 15;  // storing time per store tick
    static constexpr int maxTries = 3;  // failing ticks before a download or a line is given up
    static constexpr int barWidth = 400;

    // probe answers the connectivity probe (3 s read time-out); download fetches the files. The
    // hub's coverage table is reread at the end; hub may be null.
    CoverageSync(HttpClient &probe, HttpClient &download, Prompts &prompts, StepTimer &timer1, StepTimer &timer2,
                 DataHub *hub, QObject *parent = nullptr);

    // "网点同步": the distinct non-empty company codes of prmoudle.
    void SpeedButton5Click();
    // "派送范围同步": one company; an empty code does nothing at all.
    void N9Click(const QString &companyCode);
    // A new sync over codes: a running one is stopped and its remaining work dropped.
    void start(const QStringList &codes, Entry entry);

    void Timer1Timer(); // download tick
    void Timer2Timer(); // store tick

    QStringList queue() const { return m_queue; }
    bool isRunning() const { return m_running; }
    QString message() const { return m_message; } // kdmsg
    int fill() const { return m_fill; }           // the bar's fill in pixels
    Picture picture() const { return m_picture; }

    // The line read as a coverage record: exactly four fields, the first a district id of six
    // digits, "<br>" turned into CR LF in cover and uncover. Empty when the line is no record.
    static QStringList record(const QString &line);
    static bool isAreaId(const QString &text);

Q_SIGNALS:
    void pictureChanged(CoverageSync::Picture picture);
    void messageChanged(const QString &text);
    void fillChanged(int pixels);

private:
    bool probe(Entry entry);
    bool takeNextFile();
    void storeBatch();
    void complete();
    void setPicture(Picture picture);
    void setMessage(const QString &text);
    void setFill(int pixels);
    void drop(const QString &code);
    static QString fileOf(const QString &code);

    HttpClient &m_probe;
    HttpClient &m_download;
    Prompts &m_prompts;
    StepTimer &m_timer1;
    StepTimer &m_timer2;
    DataHub *m_hub;

    bool m_running = false;
    QStringList m_queue;         // codes still to fetch and store, in order
    QHash<QString, int> m_fails; // failed download ticks running, by code
    QStringList m_lines;         // the lines of the file being stored
    QString m_code;              // its company
    QSet<QString> m_known;       // districts (lower case) the company has rows for
    int m_next = 0;              // the next line to store
    int m_lineTries = 0;         // failed tries of the line at m_next
    QStringList m_dropped;       // codes given up
    QStringList m_notGbk;        // files not stored: not GBK text
    int m_skipped = 0;           // lines given up
    int m_storedFiles = 0;
    QString m_message;
    int m_fill = 0;
    Picture m_picture = NoPicture;
};
