# Network-namespace test bed for measurements of a headless linkbench.
# Sourced, not run: it defines functions and variables, nothing happens until
# they are called. Needs root. Everything it makes carries the tag tb_tag
# (default: "lbt" and the caller's process id), and tb_cleanup removes all of
# it; a caller sets its traps to call tb_cleanup, so an interrupted run leaves
# no namespace, process or file behind. Addresses live only inside the
# namespaces: the host's own interfaces and routes are never touched.
#
# Two layouts:
#   tb_two_hosts   "host" (the program runs here) — "peer"
#   tb_three_hosts "sidea" — "middle" (the program, bridging two veths) — "sideb"

tb_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tb_program=${TB_PROGRAM:-$tb_root/build/linkbench}
tb_tag=${tb_tag:-lbt$$}
tb_work=
tb_pid=
tb_namespaces=()

tb_make_work() {
  [[ -n "$tb_work" ]] || tb_work=$(mktemp -d "/tmp/$tb_tag.XXXXXX")
}

tb_cleanup() {
  tb_stop 2>/dev/null || true
  local ns
  for ns in "${tb_namespaces[@]}"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
  done
  # Killed processes may hold a namespace a moment longer; deleting it then
  # still works (the name goes, the namespace dies with its last process).
  for ns in "${tb_namespaces[@]}"; do
    ip netns del "$ns" 2>/dev/null || true
  done
  tb_namespaces=()
  [[ -n "$tb_work" && -d "$tb_work" ]] && rm -rf "$tb_work"
  tb_work=
}

tb_add_ns() {
  ip netns add "$1"
  tb_namespaces+=("$1")
  ip -n "$1" link set lo up
}

# Fixed MAC addresses far apart from each other: a flipped bit in a captured
# frame can then never turn one endpoint's address into the other's, and static
# neighbour entries keep ARP (which the program would also impair) off the wire.
tb_host_mac=02:00:00:00:a1:01 tb_peer_mac=02:00:00:00:b2:02
tb_host_addr=10.213.71.1 tb_peer_addr=10.213.71.2
tb_peer_addr2=10.213.71.3

tb_two_hosts() {
  tb_make_work
  tb_host=$tb_tag-h tb_peer=$tb_tag-p
  tb_host_if=${tb_tag}h0 tb_peer_if=${tb_tag}p0
  tb_add_ns "$tb_host"
  tb_add_ns "$tb_peer"
  ip link add "$tb_host_if" netns "$tb_host" address "$tb_host_mac" type veth \
    peer name "$tb_peer_if" netns "$tb_peer" address "$tb_peer_mac"
  ip -n "$tb_host" addr add "$tb_host_addr/24" dev "$tb_host_if"
  ip -n "$tb_peer" addr add "$tb_peer_addr/24" dev "$tb_peer_if"
  ip -n "$tb_peer" addr add "$tb_peer_addr2/24" dev "$tb_peer_if"
  ip -n "$tb_host" link set "$tb_host_if" up
  ip -n "$tb_peer" link set "$tb_peer_if" up
  ip -n "$tb_host" neigh replace "$tb_peer_addr" lladdr "$tb_peer_mac" dev "$tb_host_if" nud permanent
  ip -n "$tb_host" neigh replace "$tb_peer_addr2" lladdr "$tb_peer_mac" dev "$tb_host_if" nud permanent
  ip -n "$tb_peer" neigh replace "$tb_host_addr" lladdr "$tb_host_mac" dev "$tb_peer_if" nud permanent
  # The default route makes the veth the adapter the program picks by itself.
  ip -n "$tb_host" route add default via "$tb_peer_addr"
  ip netns exec "$tb_peer" ping -c 3 -i 0.2 -q "$tb_host_addr" >/dev/null
}

tb_sidea_addr=10.219.71.1 tb_sideb_addr=10.219.71.2 tb_middle_addr=10.219.71.3
tb_sidea_mac=02:00:00:00:c3:01 tb_sideb_mac=02:00:00:00:d4:02

tb_three_hosts() {
  tb_make_work
  tb_sidea=$tb_tag-a tb_middle=$tb_tag-m tb_sideb=$tb_tag-b
  tb_sidea_if=${tb_tag}a0 tb_middle_a=${tb_tag}a1 tb_middle_b=${tb_tag}b1 tb_sideb_if=${tb_tag}b0
  tb_add_ns "$tb_sidea"
  tb_add_ns "$tb_middle"
  tb_add_ns "$tb_sideb"
  ip link add "$tb_sidea_if" netns "$tb_sidea" address "$tb_sidea_mac" type veth \
    peer name "$tb_middle_a" netns "$tb_middle"
  ip link add "$tb_middle_b" netns "$tb_middle" type veth \
    peer name "$tb_sideb_if" netns "$tb_sideb" address "$tb_sideb_mac"
  ip -n "$tb_sidea" addr add "$tb_sidea_addr/24" dev "$tb_sidea_if"
  ip -n "$tb_sideb" addr add "$tb_sideb_addr/24" dev "$tb_sideb_if"
  # The middle's own address and default route on the A side make that veth
  # the simulation adapter, one of the two the bridge joins.
  ip -n "$tb_middle" addr add "$tb_middle_addr/24" dev "$tb_middle_a"
  local link
  for link in "$tb_sidea $tb_sidea_if" "$tb_middle $tb_middle_a" "$tb_middle $tb_middle_b" \
    "$tb_sideb $tb_sideb_if"; do
    set -- $link
    ip -n "$1" link set "$2" up
  done
  ip -n "$tb_middle" route add default via "$tb_sidea_addr"
  ip -n "$tb_sidea" neigh replace "$tb_sideb_addr" lladdr "$tb_sideb_mac" dev "$tb_sidea_if" nud permanent
  ip -n "$tb_sideb" neigh replace "$tb_sidea_addr" lladdr "$tb_sidea_mac" dev "$tb_sideb_if" nud permanent
}

# A profile from key=value words; unnamed settings are off. Keys:
#   dir (0 in, 1 out, 2 both)  rate ("in:out" bit/s, empty = unlimited)
#   lat=type:from:to:correlation  loss=type:impact:burstlo:bursthi
#   dup=impact  reo=impact:gap  cor=impact  block=portlist
#   filter=scope:protocol[:source-ip]
tb_profile() {
  local file=$1
  shift
  local dir=2 rate= lat= loss= dup= reo= cor= block= filter= kv
  for kv in "$@"; do
    case ${kv%%=*} in
      dir | rate | lat | loss | dup | reo | cor | block | filter) printf -v "${kv%%=*}" %s "${kv#*=}" ;;
      *) echo "tb_profile: unknown setting $kv" >&2; return 1 ;;
    esac
  done
  local IFS=:
  local lt=(${lat:-0:0:0:0}) ls=(${loss:-0:0:1:1}) ro=(${reo:-0:1}) fl=(${filter:-0:0})
  unset IFS
  local rates= rateindex=0
  if [[ -n "$rate" ]]; then
    rates="<item><name>bench</name><rate>$rate</rate></item>"
    rateindex=1
  fi
  local src_type=3 src_addr=0.0.0.0
  [[ -n "${fl[2]:-}" ]] && src_type=1 src_addr=${fl[2]}
  cat >"$file" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<simulator-profile>
 <general><rates>$rates</rates><direction>$dir</direction><rateindex>$rateindex</rateindex><cardindex></cardindex></general>
 <latency><enabled>$([[ -n "$lat" ]] && echo true || echo false)</enabled><type>${lt[0]}</type><delayfrom>${lt[1]}</delayfrom><delayto>${lt[2]}</delayto><impact>100</impact><correlation>${lt[3]}</correlation></latency>
 <loss><enabled>$([[ -n "$loss" ]] && echo true || echo false)</enabled><type>${ls[0]}</type><impact>${ls[1]}</impact><burstlo>${ls[2]}</burstlo><bursthi>${ls[3]}</bursthi></loss>
 <duplication><enabled>$([[ -n "$dup" ]] && echo true || echo false)</enabled><impact>${dup:-0}</impact><type>0</type></duplication>
 <reordering><enabled>$([[ -n "$reo" ]] && echo true || echo false)</enabled><impact>${ro[0]}</impact><gap>${ro[1]}</gap></reordering>
 <corruption><enabled>$([[ -n "$cor" ]] && echo true || echo false)</enabled><impact>${cor:-0}</impact><type>0</type><berval></berval><time>0</time></corruption>
 <blocking><enabled>$([[ -n "$block" ]] && echo true || echo false)</enabled><portlist>$block</portlist></blocking>
 <filter><enabled>${fl[0]}</enabled><protocol>${fl[1]}</protocol><vlanid>0</vlanid>
  <source><address><type>$src_type</type><address-1>$src_addr</address-1><address-2>0.0.0.0</address-2><mac></mac><groupid>-1</groupid></address><port><type>0</type><items/></port></source>
  <destination><address><type>3</type><address-1>0.0.0.0</address-1><address-2>0.0.0.0</address-2><mac></mac><groupid>-1</groupid></address><port><type>0</type><items/></port></destination>
 </filter>
</simulator-profile>
EOF
}


# The stored settings the program reads at start: the bridge (adapter names
# as binary values, the rest of the 256-byte field reads as zeros) or none.
tb_settings() {
  local conf="$tb_work/config/Corvane/Corvane Linkbench.conf"
  mkdir -p "${conf%/*}"
  if [[ "${1:-}" == bridge ]]; then
    printf '[Bridge]\nAdapterA=@ByteArray(%s)\nAdapterB=@ByteArray(%s)\nEnabled=1\n' \
      "$2" "$3" >"$conf"
  else
    : >"$conf"
  fi
}

# tb_start namespace profile [bridge adapterA adapterB]
# The program keeps its settings and its instance socket in the test bed's own
# folder, so no user's settings or running instance are touched.
tb_start() {
  local ns=$1 profile=$2
  shift 2
  tb_settings "$@"
  ip netns exec "$ns" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$tb_work" \
    XDG_CONFIG_HOME="$tb_work/config" XDG_RUNTIME_DIR="$tb_work" QT_QPA_PLATFORM=offscreen \
    "$tb_program" /hide /runtime:900 "$profile" 2>>"$tb_work/linkbench.log" &
  tb_pid=$! tb_ns=$ns
  # The program needs a moment to open the adapter; until then traffic passes
  # unimpaired, so nothing is measured before it.
  sleep "${TB_START_WAIT:-2}"
  if ! kill -0 "$tb_pid" 2>/dev/null; then
    echo "linkbench ended at once:" >&2
    cat "$tb_work/linkbench.log" >&2
    tb_pid=
    return 1
  fi
}

tb_stop() {
  [[ -n "$tb_pid" ]] || return 0
  ip netns exec "$tb_ns" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$tb_work" \
    XDG_CONFIG_HOME="$tb_work/config" XDG_RUNTIME_DIR="$tb_work" QT_QPA_PLATFORM=offscreen \
    timeout 5 "$tb_program" /quit >/dev/null 2>&1 || true
  local i
  for i in $(seq 50); do
    kill -0 "$tb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$tb_pid" 2>/dev/null || true
  wait "$tb_pid" 2>/dev/null || true
  tb_pid=
}
