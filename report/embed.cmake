# Writes the page's script and style into a header as two strings:
# cmake -DSCRIPT=page.js -DSTYLE=page.css -DOUTPUT=page_assets.h -P embed.cmake
file(READ ${SCRIPT} script)
file(READ ${STYLE} style)
file(WRITE ${OUTPUT}.new
"// Made by embed.cmake from page.js and page.css: edit those.
#pragma once

inline constexpr char PAGE_SCRIPT[] = R\"PAGE(${script})PAGE\";
inline constexpr char PAGE_STYLE[] = R\"PAGE(${style})PAGE\";
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
