/*
 * Runs the steps that follow a download's memo sync in a fixed order: the unpaid-order hook, the
 * template choice, the filter hook, the reopening of three hub datasets, and then the health check
 * as the settings decide. Any hook left empty is skipped.
 */
#include "sync/AfterDownloadSteps.h"

#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "sync/RefundsAndUnpaid.h"
#include "sync/TemplateChoice.h"

AfterDownloadSteps::AfterDownloadSteps(DataHub *hub, const Settings *settings, Prompts &ui)
    : m_hub(hub), m_settings(settings), m_ui(ui)
{
    hooks.getnopay = [] { getnopay(QStringLiteral("nopay")); };
}

QString AfterDownloadSteps::checkQuestion()
{
    // The question is padded with sixteen U+3000 ideographic spaces.
    return QStringLiteral("订单更新完成，马上进行订单体检？") + QString(16, QChar(0x3000));
}

QString AfterDownloadSteps::checkCaption() { return QStringLiteral("订单体检提示"); }

void AfterDownloadSteps::mychkExecute()
{
    if (hooks.getnopay)
        hooks.getnopay();
    TemplateChoice(m_hub).setprmoudle();
    if (hooks.filterExecute)
        hooks.filterExecute();
    if (m_hub) {
        // The first dataset that will not open ends the steps with its error, and the datasets
        // after it are not reopened.
        for (HubDataset *dataset : {m_hub->trades, m_hub->MemTableEh1, m_hub->tradelist}) {
            QString error;
            dataset->close();
            if (!dataset->open(&error))
                throw SqlError(error.toStdString());
        }
    }
    if (!m_settings || !hooks.healthCheck)
        return;
    if (m_settings->flag(Settings::Tj1))
        hooks.healthCheck();
    else if (m_settings->flag(Settings::Tj2) && m_ui.yesNo(checkQuestion(), checkCaption()))
        hooks.healthCheck();
}
