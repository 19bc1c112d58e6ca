// The fixed facts of the workbench application this system drives.
#pragma once

#include <array>
#include <string_view>

namespace dunlin {

inline constexpr std::string_view bundleId = "com.taobao.Aliworkbench";
inline constexpr std::array<std::string_view, 2> receptionTails = {"接待中心", "接待台"};
inline constexpr std::string_view workbenchTail = "千牛工作台";
inline constexpr std::string_view noticeTitle = "千牛系统消息";

}  // namespace dunlin
