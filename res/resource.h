/*
 * Gives fixed numbers to the dialogs, their controls, a string and an icon, so that the template
 * tables and the code that looks entries up agree on one value for each.
 */
#pragma once

// Dialog templates
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDD_INSPECTION = 102;
inline constexpr int IDD_ORIGIN = 129;

// Strings and icons
inline constexpr int IDS_ABOUT = 101;
inline constexpr int IDI_MAIN = 128;

// System-menu commands
inline constexpr int IDM_ABOUT = 16;

// Standard button identifiers
inline constexpr int IDOK = 1;
// 1 and 2 are the values Windows itself gives OK and Cancel, so they stay outside the 1000 range
// of the controls below.
inline constexpr int IDCANCEL = 2;

// Controls of the main dialog
inline constexpr int IDC_COMPONENT_LIST = 1000;
inline constexpr int IDC_MAP_CANVAS = 1001;
inline constexpr int IDC_OPEN_FILE = 1002;
inline constexpr int IDC_LOCATION = 1003;
inline constexpr int IDC_ACT_UNIT = 1004;
inline constexpr int IDC_CONNECT_LCR = 1005;
inline constexpr int IDC_SAVE_DATA = 1006;
inline constexpr int IDC_CLEAR_DATA = 1007;
inline constexpr int IDC_ACT_VALUE = 1008;
inline constexpr int IDC_RESULT = 1009;
inline constexpr int IDC_MIN = 1010;
inline constexpr int IDC_MAX = 1011;
inline constexpr int IDC_UNIT = 1012;
inline constexpr int IDC_STD_VALUE = 1015;
inline constexpr int IDC_ZOOM = 1018;
inline constexpr int IDC_ORIGIN_SETTING = 1019;

// Controls of the origin dialog
inline constexpr int IDC_OFFSET_Y = 1024;
// The Y field has the lower number, though the origin template lists X first: tab order follows
// the template, not these values.
inline constexpr int IDC_OFFSET_X = 1025;
