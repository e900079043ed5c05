# SPDX-License-Identifier: GPL-3.0-or-later
# Writes cuebench-card's manual page and shell completions into OUT, as PROGRAM prints them.
foreach(page IN ITEMS "--manual-page;cuebench-card.1" "--bash-completion;cuebench-card.bash"
                      "--zsh-completion;_cuebench-card")
  list(GET page 0 option)
  list(GET page 1 name)
  execute_process(COMMAND ${PROGRAM} ${option} OUTPUT_FILE ${OUT}/${name}.new
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${OUT}/${name}.new ${OUT}/${name})
endforeach()
