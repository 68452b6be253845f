# Services the tests use, started and stopped by tools/test. Sourced, not run.
# Each service writes what the tests need to know into the environment.

VELL_SERVICES_DIR=${VELL_SERVICES_DIR:-$(mktemp -d /tmp/vell-services.XXXXXX)}
VELL_SERVICES_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# A private PulseAudio server with one null sink; tests record its monitor.
vell_start_pulse() {
  export XDG_RUNTIME_DIR="$VELL_SERVICES_DIR/pulse-runtime"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  export VELL_TEST_SINK=vell_test_sink
  # Tests that start a sound server of their own start one of this kind.
  export VELL_SOUND_SERVER=pulseaudio
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  HOME="$VELL_SERVICES_DIR" pulseaudio -n --daemonize --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$VELL_SERVICES_DIR/pulse.log" \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=$VELL_TEST_SINK rate=48000 channels=2" 2>/dev/null
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink "$VELL_TEST_SINK"
  echo "== PulseAudio null sink '$VELL_TEST_SINK' at $PULSE_SERVER"
}

vell_stop_pulse() {
  pulseaudio --kill >/dev/null 2>&1 || true
}

# The same, served by PipeWire with its PulseAudio layer (pipewire,
# wireplumber, pipewire-pulse), headless: a private runtime folder, a session
# bus of its own and one null sink. Their logs are in $VELL_PIPEWIRE_LOG_DIR.
vell_start_pipewire() {
  export XDG_RUNTIME_DIR="$VELL_SERVICES_DIR/pipewire-runtime"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  export VELL_TEST_SINK=vell_test_sink
  export VELL_SOUND_SERVER=pipewire
  export VELL_PIPEWIRE_LOG_DIR="$VELL_SERVICES_DIR/pipewire-logs"
  mkdir -p "$XDG_RUNTIME_DIR" "$VELL_PIPEWIRE_LOG_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # The recorders ask for 10-20 ms; left to itself PipeWire would run its whole
  # graph at that period, which a machine without real-time scheduling misses now
  # and then (a bare client's tone dropped a period in about one run in four). Its
  # usual period of 1024 frames dropped nothing in the same runs.
  local config="$VELL_SERVICES_DIR/pipewire-config"
  mkdir -p "$config/pipewire/pipewire.conf.d"
  printf 'context.properties = {\n  default.clock.min-quantum = 1024\n}\n' \
    >"$config/pipewire/pipewire.conf.d/50-test-period.conf"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  VELL_DBUS_PID=$(dbus-daemon --session --fork --address="$DBUS_SESSION_BUS_ADDRESS" --print-pid)
  XDG_CONFIG_HOME="$config" pipewire >"$VELL_PIPEWIRE_LOG_DIR/pipewire.log" 2>&1 &
  VELL_PIPEWIRE_PIDS=$!
  for _ in $(seq 50); do
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
    sleep 0.1
  done
  wireplumber >"$VELL_PIPEWIRE_LOG_DIR/wireplumber.log" 2>&1 &
  VELL_PIPEWIRE_PIDS="$VELL_PIPEWIRE_PIDS $!"
  pipewire-pulse >"$VELL_PIPEWIRE_LOG_DIR/pipewire-pulse.log" 2>&1 &
  VELL_PIPEWIRE_PIDS="$VELL_PIPEWIRE_PIDS $!"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl load-module module-null-sink sink_name="$VELL_TEST_SINK" rate=48000 channels=2 >/dev/null
  # PipeWire's layer refuses a default sink ("Not supported") until the session
  # manager runs, which on a loaded machine comes late.
  local tries
  for tries in $(seq 100); do
    pactl set-default-sink "$VELL_TEST_SINK" 2>/dev/null && break
    [ "$tries" = 100 ] && { echo "PipeWire took no default sink in 10 s" >&2; return 1; }
    sleep 0.1
  done
  echo "== PipeWire null sink '$VELL_TEST_SINK' at $PULSE_SERVER"
}

vell_stop_pipewire() {
  local pid
  for pid in ${VELL_PIPEWIRE_PIDS:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  VELL_PIPEWIRE_PIDS=
  if [ -n "${VELL_DBUS_PID:-}" ]; then
    kill "$VELL_DBUS_PID" 2>/dev/null || true
    VELL_DBUS_PID=
  fi
}

# Lines where PipeWire reported a stream writing past what it could take.
vell_pipewire_overflows() {
  grep -h -i 'overflow' "$VELL_PIPEWIRE_LOG_DIR"/*.log 2>/dev/null || true
}

# The local fake of the maker's web service (HTTPS with its own test CA). Exports
# VELL_FAKE_WEB_URL (https root), VELL_FAKE_WEB_CONTROL (http control root, see
# tools/fake_web_service/fake_web_service.py) and VELL_FAKE_WEB_CA (the CA's PEM file).
vell_start_fake_web() {
  local state="$VELL_SERVICES_DIR/fake_web"
  mkdir -p "$state"
  python3 "$VELL_SERVICES_ROOT/tools/fake_web_service/fake_web_service.py" --state-dir "$state" \
    ${VELL_FAKE_WEB_SHOW:+--show-folder "$VELL_FAKE_WEB_SHOW"} >"$state/log.txt" 2>&1 &
  VELL_FAKE_WEB_PID=$!
  for _ in $(seq 100); do
    [ -f "$state/ready.json" ] && break
    sleep 0.1
  done
  if [ ! -f "$state/ready.json" ]; then
    echo "== The fake web service did not start:" >&2
    cat "$state/log.txt" >&2
    return 1
  fi
  export VELL_FAKE_WEB_URL VELL_FAKE_WEB_CONTROL VELL_FAKE_WEB_CA
  VELL_FAKE_WEB_URL=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["url"])' "$state/ready.json")
  VELL_FAKE_WEB_CONTROL=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["control"])' "$state/ready.json")
  VELL_FAKE_WEB_CA="$state/ca.pem"
  echo "== Fake web service at $VELL_FAKE_WEB_URL (control $VELL_FAKE_WEB_CONTROL)"
}

vell_stop_fake_web() {
  if [ -n "${VELL_FAKE_WEB_PID:-}" ]; then
    kill "$VELL_FAKE_WEB_PID" 2>/dev/null || true
    wait "$VELL_FAKE_WEB_PID" 2>/dev/null || true
    VELL_FAKE_WEB_PID=
  fi
}

vell_start_services() {
  vell_start_pulse
  vell_start_fake_web
}

vell_stop_services() {
  vell_stop_fake_web
  vell_stop_pulse
  vell_stop_pipewire
  rm -rf "$VELL_SERVICES_DIR"
}
