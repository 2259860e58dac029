# The packaged user unit under a private user manager (systemd --user, with
# its own runtime, configuration and home folders in $work), for the tests
# of how systemd runs the player. Sourced after $work is made; the caller's
# EXIT trap calls stop_user_manager.
#   install_unit UNIT_FILE DROP_IN_TEXT   the unit and the test's drop-in
#   start_user_manager                    returns once the manager runs
manager=/lib/systemd/systemd
made_marker=0
manager_pid=

install_unit() {
  export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
  mkdir -p "$HOME/Tovashel/Slides" "$HOME/Tovashel/Videos" "$XDG_RUNTIME_DIR" \
    "$XDG_CONFIG_HOME/systemd/user/tovashel.service.d"
  chmod 700 "$XDG_RUNTIME_DIR"
  cp "$1" "$XDG_CONFIG_HOME/systemd/user/tovashel.service"
  printf '%s\n' "$2" >"$XDG_CONFIG_HOME/systemd/user/tovashel.service.d/test.conf"
}

start_user_manager() {
  # A user manager runs only where systemd booted the machine, as it
  # believes when this folder exists.
  if [ ! -d /run/systemd/system ]; then
    mkdir -p /run/systemd/system && made_marker=1
  fi
  "$manager" --user >/dev/null 2>&1 &
  manager_pid=$!
  for _ in $(seq 1 100); do
    systemctl --user is-system-running >/dev/null 2>&1 && break
    [ "$(systemctl --user is-system-running 2>/dev/null)" = degraded ] && break
    kill -0 "$manager_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  systemctl --user set-environment DISPLAY="$DISPLAY"
}

stop_user_manager() {
  if [ -n "$manager_pid" ]; then
    systemctl --user stop tovashel.service >/dev/null 2>&1
    kill "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
  fi
  [ "$made_marker" -eq 1 ] && rmdir /run/systemd/system 2>/dev/null
  return 0
}
