// The program-wide session values: filled by the sign-in, the main window's first show and
// the settings; read everywhere on the user-interface thread; never persisted.
#pragma once

#include <string>

#include "service/linelistdocument.h"

namespace vantrel {

// 2 English, 3 Traditional Chinese, anything else Simplified Chinese (1 after an explicit
// choice, 0 before any). Only 2 and 3 are ever tested.
using InterfaceLanguage = int;
inline constexpr InterfaceLanguage languageenglish = 2;
inline constexpr InterfaceLanguage languagetraditional = 3;
inline constexpr InterfaceLanguage languagesimplified = 1;

// Two-valued settings mirrors are texts: "2" on, "1" off; readers compare with "2".
inline constexpr const char* flagon = "2";
inline constexpr const char* flagoff = "1";

struct SessionState {
    InterfaceLanguage language = 0;

    std::string mainhost;    // host:port of every session request
    std::string backuphost;  // host:port tried when `mainhost` fails
    std::string loginuser;   // trimmed
    std::string loginpass;   // trimmed
    bool signedin = false;
    std::string accountinfo;  // accepted user-check body

    // Node-check values.
    std::string peerip;
    std::string bypassip;
    std::string latestversion;
    std::string updateflag;
    std::string reportinterval;  // decimal milliseconds
    std::string downloadurl;
    std::string updatechoice;  // "2" once Download was pressed in the update prompt

    // Request tokens.
    std::string usertoken;
    std::string passtoken;
    std::string viewtoken;
    std::string checkbase1;
    std::string checkbase2;

    std::string registerurl;
    std::string topupurl;
    std::string passwordurl;

    LineListDocument linelist;

    std::string noticeflag;
    std::string firstshow;

    // Settings mirrors.
    std::string autochangeflag;
    std::string autochangeinterval;  // decimal seconds
    std::string purgeflag;
    std::string hotkeyflag;
    std::string hotkeyname;
    int hotkeyid = 0;
    std::string redialflag;
    std::string redialinterval;  // decimal seconds
    std::string stoplocalflag;
    std::string taskminflag;
    std::string dnsindex;
    std::string dnsvalue;
    std::string dnsstate;
    std::string localdns;
    std::string localdnssource;
    std::string localadapterid;

    std::string appfolder;  // with a trailing separator
};

}  // namespace vantrel
