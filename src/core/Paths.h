#pragma once

#include <QString>

// Where the program keeps its data. The "program folder" of the order desk is the
// data folder: $VANTOREL_HOME when set, otherwise the user's application data
// location. Nothing relies on the current directory.
class Paths
{
public:
    static QString dataDir();                       // absolute, no trailing separator
    static void setDataDir(const QString &dir);     // tests and tools; empty restores the default
    static QString file(const QString &name);       // dataDir() + "/" + name
    static QString dbFile();                        // vrq.db
    static QString configDir();                     // config
    static QString configFile(const QString &name); // config/<name>
    static QString templateDir();                   // config/Template (waybills)
    static QString templateOrderDir();              // config/Templateorder (packing lists)
    static QString mainIni();                       // config/main.ini (grid layouts)
    // The seed database shipped with the program: beside the executable in the build
    // tree, or under share/vantorel of the install prefix.
    static QString seedDbFile();
    // A name from outside that is to become a file name in a folder of ours (template path,
    // company code, logo nick): one plain name, no separator, no control character, not "."
    // or "..", at most 255 bytes.
    static bool isPlainFileName(const QString &name);
    // Files shipped with the program (pictures, sample templates), same search order.
    static QString shippedFile(const QString &relative);
};
