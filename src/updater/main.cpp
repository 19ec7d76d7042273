#include "core/Prompts.h"
#include "core/update/UpdateFiles.h"
#include "core/shell/DisplayGuard.h"
#include "core/update/UpdateSwap.h"

#include <QApplication>
#include <QFile>

#include <memory>

namespace {
// With VANTOREL_UPDATE_REPORT set (scripted runs), the result goes to that file instead of
// a message box, so nothing waits for a click.
class ReportFilePrompts final : public Prompts
{
public:
    explicit ReportFilePrompts(const QString &file) : m_file(file) {}
    void notice(const QString &text, const QString &caption) override
    {
        QFile f(m_file);
        if (f.open(QIODevice::Append))
            f.write((caption + QLatin1Char('\n') + text + QLatin1Char('\n')).toUtf8());
    }
    bool yesNo(const QString &text, const QString &caption) override
    {
        notice(text, caption);
        return false;
    }

private:
    QString m_file;
};
} // namespace

int main(int argc, char **argv)
{
    auto guard = std::make_unique<DisplayGuard>();
    QApplication app(argc, argv);
    guard.reset();
    // The same names as the main program, so both read the same settings.
    QApplication::setApplicationName(QStringLiteral("vantorel"));
    QApplication::setOrganizationName(QStringLiteral("vantorel"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QString report = qEnvironmentVariable("VANTOREL_UPDATE_REPORT");
    ReportFilePrompts reportPrompts(report);
    if (!report.isEmpty())
        Prompts::install(&reportPrompts);

    UpdateSwap swap(UpdateFiles::programFolder(), UpdateFiles::publicKey());
    swap.run();
    Prompts::install(nullptr);
    return 0;
}
