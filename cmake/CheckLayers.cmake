# Fails when a file under src/ includes a header of a higher layer, or when a
# core file includes a header of Qt's drawing and window modules.
#
#   cmake -DSRC=<src folder> [-DQT_UI_INCLUDE_DIRS=<dir|dir|...>] -P CheckLayers.cmake
#
# QT_UI_INCLUDE_DIRS names the include folders of those Qt modules (QtGui,
# QtWidgets, ...), separated by "|"; a bare <QFoo> found in one of them counts
# as a window header. Without it only a short list of well-known names counts.
# Runs in CMake's script mode so that a machine with nothing but what
# scripts/setup installs can run it.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TvrLayers.cmake)

if(NOT DEFINED SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "CheckLayers: -DSRC=<Quellordner> fehlt oder ist kein Ordner.")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)
string(REPLACE "|" ";" uiDirs "${QT_UI_INCLUDE_DIRS}")
# Only used when the build does not tell where Qt keeps its modules.
set(knownUiHeaders QWidget QApplication QGuiApplication QDialog QMainWindow QMessageBox
    QFileDialog QInputDialog QProgressDialog QAction QMenu QPainter QPixmap QImage QIcon
    QColor QFont QFontMetrics QPen QBrush QPrinter QPrintDialog QSvgGenerator QSvgRenderer)
list(GET TVR_UI_LAYERS 0 lowestUi)
tvr_layer_rank(${lowestUi} uiRank)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
list(SORT files)

set(problems 0)
set(checkedIncludes 0)
foreach(rel IN LISTS files)
  set(where "${SRC}/${rel}")
  tvr_layer_of("${rel}" layer)
  if(layer STREQUAL "")
    message(NOTICE "${where}: liegt in keiner Schicht; den Ordner in cmake/TvrLayers.cmake einordnen.")
    math(EXPR problems "${problems} + 1")
    continue()
  endif()
  tvr_layer_rank(${layer} rank)
  get_filename_component(dir "${where}" DIRECTORY)

  # One list element per line. Semicolons and brackets would split or join
  # elements, and no include name needs them.
  file(READ "${where}" content)
  string(REGEX REPLACE "[][;\r]" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")

  set(lineNo 0)
  foreach(line IN LISTS lines)
    math(EXPR lineNo "${lineNo} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(inc "${CMAKE_MATCH_2}")

    # A project header: beside the including file (quoted form) or below src/.
    set(target "")
    if(quoted STREQUAL "\"" AND EXISTS "${dir}/${inc}" AND NOT IS_DIRECTORY "${dir}/${inc}")
      set(target "${dir}/${inc}")
    elseif(EXISTS "${SRC}/${inc}" AND NOT IS_DIRECTORY "${SRC}/${inc}")
      set(target "${SRC}/${inc}")
    endif()
    if(target)
      cmake_path(NORMAL_PATH target)
      file(RELATIVE_PATH incRel "${SRC}" "${target}")
      if(NOT incRel MATCHES "^\\.\\./")
        math(EXPR checkedIncludes "${checkedIncludes} + 1")
        tvr_layer_of("${incRel}" incLayer)
        if(NOT incLayer STREQUAL "")
          tvr_layer_rank(${incLayer} incRank)
          if(incRank GREATER rank)
            message(NOTICE "${where}:${lineNo}: Schicht ${layer} bindet \"${inc}\" "
                           "aus der höheren Schicht ${incLayer} ein.")
            math(EXPR problems "${problems} + 1")
          endif()
        endif()
        continue()
      endif()
    endif()

    # Core files show no windows and draw nothing themselves.
    if(rank LESS uiRank)
      set(uiModule "")
      if(inc MATCHES "^([A-Za-z0-9]+)(/|$)" AND CMAKE_MATCH_1 IN_LIST TVR_UI_QT_MODULES)
        set(uiModule "${CMAKE_MATCH_1}")
      elseif(inc MATCHES "^Q[A-Za-z0-9_]*$")
        if(uiDirs)
          foreach(qtDir IN LISTS uiDirs)
            if(EXISTS "${qtDir}/${inc}")
              get_filename_component(uiModule "${qtDir}" NAME)
              break()
            endif()
          endforeach()
        elseif(inc IN_LIST knownUiHeaders)
          set(uiModule "Qt-Oberfläche")
        endif()
      endif()
      if(NOT uiModule STREQUAL "")
        message(NOTICE "${where}:${lineNo}: Kernschicht ${layer} bindet <${inc}> aus ${uiModule} ein; "
                       "Fenster und Zeichnen gehören in einen ui/-Ordner.")
        math(EXPR problems "${problems} + 1")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH files fileCount)
if(problems GREATER 0)
  message(FATAL_ERROR "Schichtenregel verletzt: ${problems} Fundstelle(n) in ${fileCount} Dateien.")
endif()
message(NOTICE "Schichtenregel eingehalten: ${fileCount} Dateien, ${checkedIncludes} Projekt-Einbindungen geprüft.")
