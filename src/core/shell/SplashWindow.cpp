#include "core/shell/SplashWindow.h"

#include "core/Paths.h"
#include "core/shell/ProgramIcon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {
// The picture drawn at build time when it is there: drawing its texts would load fonts the
// windows do not use, on the way to the first window.
QPixmap picture()
{
    const QPixmap shipped(Paths::shippedFile(QStringLiteral("splash.bmp")));
    return shipped.size() == splashSize ? shipped : splashPicture();
}
} // namespace

SplashWindow::SplashWindow() : QSplashScreen(picture())
{
    setObjectName(QStringLiteral("TForm2"));
    setFixedSize(splashSize);
}

void SplashWindow::prepareFonts()
{
    // Characters of the main window's menus, queues, grid titles and footers, and the figures.
    static const QString shown = QStringLiteral(
        "文件用户下载导入订单打印预览退出设置店铺授权常用短信过滤规则工具数据库维护任务管理已发货查询派送范围快递"
        "单联想表格背景与旗帜同色灰白间隔选项一键机对话框明细商品标题销售属性商家编码子价格数量帮助使用说明官方网站"
        "检查升级关于体检删除导入填写未打印清单全部付款买家旺旺收货人姓名手机电话省市区地址邮编留言备注实付应付运费"
        "金额时间状态类型号合计共件条记录搜索筛选清除成功失败提示：，。（）、—…"
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:;-+/()[]%#&");
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    for (const bool bold : {false, true}) {
        QFont font = QApplication::font();
        font.setBold(bold);
        painter.setFont(font);
        painter.drawText(QPointF(0, 16), shown);
    }
}
