// The main window's texts that follow the interface language, in the order a language
// change writes them. Controls not listed keep their designed Simplified captions.
#pragma once

#include <string_view>

#include "app/bilingual.h"

namespace vantrel {

// One row of the language table: the control the text goes to, and its pair of texts.
struct CaptionRow {
    // The rows use "vt1:0", "vt1:1" and "vt1:2" for the three list columns (line name, delay,
    // online rate), so a new column needs its own index here.
    std::string_view control;  // object name; "" the window's caption; "vt1:<n>" a column
    // The pair is written English first, then Simplified, as in every row below; no Traditional
    // text is stored, so any Traditional caption has to come from the Simplified one.
    Bilingual text;
};

// The window-caption row has the same text on both sides, and that text equals applicationtitle,
// so a title change must be made in both places. Several controls share an identical pair (O1 and
// N14, N15 and N16, N17 and cesu, N18 and btn_conn, N1 and N8), so a wording change has to be
// repeated on each of those rows. The Simplified label of sLabel6 ends in a full-width colon,
// unlike the other labels.
inline constexpr CaptionRow maincaptions[] = {
    {"", {"Vantrel v7.3", "Vantrel v7.3"}},
    {"sLabel2", {"Area:", "地区:"}},
    {"sLabel3", {"Line:", "线路:"}},
    {"sLabel4", {"Protocol:", "模式:"}},
    {"sLabel5", {"Route:", "路由:"}},
    {"routetype", {"global", "全局加速"}},
    {"sCheckBox1", {"128bit Encryption", "增强加密"}},
    {"btn_speed", {"Bat Speed", "批量测速"}},
    {"cesu", {"Speed test", "单个测速"}},
    {"statuslabel", {"Disconnected", "未连接"}},
    {"protocollabel", {"Protocol: Mode one", "模式: 模式一"}},
    {"vt1:0", {"Line name", "线路名称"}},
    {"vt1:1", {"Delay(ms)", "延时(ms)"}},
    {"vt1:2", {"Online rate", "在线率"}},
    {"N2", {"User Management", "用户管理"}},
    {"N11", {"Register", "用户注册"}},
    {"N3", {"Top Up", "用户充值"}},
    {"N4", {"Update Password", "修改密码"}},
    {"H1", {"Help", "使用帮助"}},
    {"V1", {"Tutorial", "使用教程"}},
    {"A1", {"FAQ", "常见问题"}},
    {"N12", {"Readme", "用户须知"}},
    {"N13", {"News", "新闻公告"}},
    {"N1", {"About", "关于"}},
    {"O1", {"Refresh line", "刷新线路"}},
    {"N14", {"Refresh line", "刷新线路"}},
    {"N15", {"Advanced settings", "高级设置"}},
    {"N16", {"Advanced settings", "高级设置"}},
    {"N17", {"Speed test", "单个测速"}},
    {"N18", {"Connect", "启动连接"}},
    {"N19", {"copy line name", "复制线路名称"}},
    {"N9", {"Show Main Window", "显示主界面"}},
    {"N7", {"Exit", "退出"}},
    {"N8", {"About", "关于"}},
    {"btn_conn", {"Connect", "启动连接"}},
    {"btn_disconn", {"Disconnect", "断开连接"}},
    {"linenamesearch", {"Search", "搜索"}},
    {"aclcheck", {"Enable Auto Change IP", "启用自动换IP"}},
    {"sLabel6", {"Interval:", "时间间隔为："}},
    {"sLabel7", {"seconds", "秒"}},
    {"acldelcheck", {"Auto clean  IE cache and Cookies", "自动清理IE缓存和Cookies"}},
    {"shortcutkeycheck", {"Enable Hotkey", "启用手工换IP热键"}},
    {"redialcheck", {"Enable auto redial", "启用断线自动重拨"}},
    {"sLabel8", {"interval:", "重拨间隔时间："}},
    {"sLabel9", {"seconds", "秒"}},
    {"stoplocalcheck",
     {"Automatically disable local networks when disconnected",
      "断线状态时自动禁止本地网络(掉线断网)"}},
};

}  // namespace vantrel
