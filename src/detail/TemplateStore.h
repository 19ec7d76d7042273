#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class DataHub;
class HttpClient;
class Prompts;
class Settings;

// The templates in use (prmoudle: waybills, mplist: packing lists) and the maker's catalogue of
// ready-made ones (sysmoudle). Every change ends with the settings' template lists and the data
// hub's two tables read afresh, so the windows that offer templates show the change at once.
//
// Files live in Paths::templateDir() (waybills) and templateOrderDir() (packing lists) as the
// row's path + ".fr3". A path that is not one plain file name never becomes a file.
class TemplateStore
{
public:
    enum Kind { Waybill, PackingList };

    // One catalogue line as it is stored in sysmoudle (pname2, company_code and reg stay empty for
    // packing lists).
    struct Entry
    {
        QString printmoudle, pname1, pname2, company_code, path, reg;
    };

    // hub and settings may be null (their refresh is then skipped).
    TemplateStore(DataHub *hub, Settings *settings, Prompts &prompts, HttpClient &client);

    // --- templates in use
    // Makes the waybill template with this id the only default. An id that names no template
    // changes nothing and gives false.
    bool chooseDefaultWaybill(qint64 id);
    // Makes the packing list named exactly so (letter case counts) the only current one; a name
    // of no list leaves none current.
    void chooseCurrentList(const QString &name);
    // Asks, then deletes the template with this id. The last waybill template of an express
    // company takes that company's delivery coverage with it; the file stays. False when the
    // operator said No or there was no such row.
    bool remove(Kind kind, qint64 id);
    // The file of a template's path, or an empty text when the path is not a plain file name.
    static QString templateFile(Kind kind, const QString &path);
    // The file to open in the designer; when it is missing the operator is told and the result
    // is empty.
    QString editableFile(Kind kind, const QString &path);

    // --- the catalogue
    static QString cataloguePath(Kind kind);
    // The lines of a catalogue reply that make entries (see the .cpp for the line forms).
    static QList<Entry> parseCatalogue(Kind kind, const QString &text);
    // Fetches the catalogue and stores the entries whose name is new for their kind. False (with
    // the operator told, nothing stored) when the reply is not a catalogue.
    bool fetchCatalogue(Kind kind);
    // The sysmoudle filter of a search: placeholder or empty text means every entry of the kind.
    static QString catalogueFilter(Kind kind, const QString &keyword);

    // Adds a catalogue entry as a template in use (the default / current one when none is) and
    // downloads its file. Returns false when the name is already in use (operator told). The
    // row stays whatever becomes of the download; the message says how it went.
    bool add(Kind kind, const Entry &entry);
    static Entry entryOf(const QVariantMap &sysmoudleRow);

private:
    enum class Fetched { Stored, Failed, TransportError };
    Fetched downloadFile(Kind kind, const QString &path);
    void refresh();

    DataHub *m_hub;
    Settings *m_settings;
    Prompts &m_prompts;
    HttpClient &m_client;
};
