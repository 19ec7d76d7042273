#pragma once

#include <QString>
#include <QStringList>

// The SMS job list's filters and the statements that act on the jobs it shows. The list
// (DataHub::smslogs) takes a where-text; every value in one is a literal written by
// sqlFilter, so a filter built here may also go into a statement. Database errors throw
// SqlError.

// The filter of a view: 1 waiting, 2 sent (accepted or refused), 3 refused, 4 all (empty).
QString smsViewFilter(int view);
// The view a caller stands for: the digit of the view labels "nav1".."nav4"; 1 for any other.
int smsViewOf(const QString &senderName);

// The refused view's list of error texts: the statement, and its texts in the order the list
// shows them (each text read is put on top, so the last one read comes first).
QString smsErrorListSql();
QStringList smsErrorTexts();

// The type box: the first condition of the current filter ("1=1" when there is none), that is
// the text before its first "and", and " and smstype=" + (index + 1). A typed text (index -1)
// gives type 0, which no job has.
QString smsTypeFilter(const QString &current, int index);
// The error list: the first condition of the current filter and " and ctfaq=" + the text as a
// literal; the first condition alone when no text is chosen (empty).
QString smsErrorFilter(const QString &current, const QString &errorText);

// "全选短信任务" / "取消全选任务": sel of every job the filter shows (all jobs when it is empty).
QString smsSelectAllSql(bool selected, const QString &filter);
void smsSelectAll(bool selected, const QString &filter);
// "全部删除选中行": the selected jobs among those the filter shows. Returns how many went.
QString smsDeleteSelectedSql(const QString &filter);
int smsDeleteSelected(const QString &filter);
// "删除当前行": one job by its id.
void smsDeleteJob(qint64 id);
