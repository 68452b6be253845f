# Services the tests use, started and stopped by tools/test. Sourced, not run.
# Each service writes what the tests need to know into the environment.

VELL_SERVICES_DIR=${VELL_SERVICES_DIR:-$(mktemp -d /tmp/vell-services.XXXXXX)}

# A private PulseAudio server with one null sink; tests record its monitor.
vell_start_pulse() {
  export XDG_RUNTIME_DIR="$VELL_SERVICES_DIR/pulse-runtime"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  export VELL_TEST_SINK=vell_test_sink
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

vell_start_services() {
  vell_start_pulse
}

vell_stop_services() {
  vell_stop_pulse
  rm -rf "$VELL_SERVICES_DIR"
}
