# Run at every build (cmake -P) to write the build-version header OUTPUT.
# The file is rewritten only when the build date changes, so a day's builds
# recompile nothing for it. SOURCE_DATE_EPOCH, when set, fixes the date.
string(TIMESTAMP now_date "%Y/%m/%d")
string(TIMESTAMP now_time "%H:%M:%S")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old MATCHES "LastCompiledTime\\[\\] = \"${now_date} ")
    return()
  endif()
endif()
string(TIMESTAMP year "%Y")
string(TIMESTAMP month "%m")
string(TIMESTAMP day "%d")
math(EXPR major "${year} - 2014")
math(EXPR month "${month} + 0")
math(EXPR day "${day} + 0")
file(WRITE "${OUTPUT}.tmp"
"// Written by the build: the date this program was built.
#pragma once

namespace glimora::build_version {

// \"year/month/day hours:minutes:seconds\", as the version block keeps it.
inline constexpr char LastCompiledTime[] = \"${now_date} ${now_time}\";
inline constexpr int Year = ${year};
inline constexpr int Month = ${month};
inline constexpr int Day = ${day};
// The version number shown beside the product name: year - 2014, month, day.
inline constexpr char VersionText[] = \"${major}.${month}.${day}\";

}  // namespace glimora::build_version
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
