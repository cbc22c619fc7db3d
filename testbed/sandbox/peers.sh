# The real servers and tools of a sandbox, as testbed/net/Peers.h and testbed/Tools.h describe them.
# Sourced inside it, where the only user is root and every process ends with the sandbox.

test_hosts=({identity,services,features,portfolio,registry,packages,content,personal,www,files}.test)

start_peers() {
  local folder=$K7_SANDBOX/peers
  mkdir -p "$folder" "$WINEPREFIX"/drive_c/Tessaly/{www,jobs}

  echo "127.0.0.1 localhost $HOSTNAME ${test_hosts[*]} wrongname.test" >"$folder/hosts"
  cover /etc/hosts "$folder/hosts" "$folder"
  # Wine fills its store of roots from here.
  cover /etc/ssl/certs "$K7_CERTIFICATES/trusted" "$folder"

  start_nginx "$folder"
  start_proxy "$folder" 3128 ""
  start_proxy "$folder" 3129 "BasicAuth proxyuser proxy-s3cr3t"
  serve_jobs "$WINEPREFIX/drive_c/Tessaly/jobs" </dev/null &>/dev/null &
}

# Shows a file or folder of the sandbox at a path of the system, in this mount namespace only.
# A minimal system may lack the path (a new Debian has no /etc/hosts), and then its folder gets an
# overlay that adds it. Usage: cover <path> <file or folder> <folder for the overlay's layers>
cover() {
  local path=$1 source=$2 layers=$3/layers${1//\//-}
  if [ -e "$path" ]; then
    mount --bind "$source" "$path"
    return
  fi
  mkdir -p "$layers"/{upper,work}
  cp -r "$source" "$layers/upper/$(basename "$path")"
  mount -t overlay overlay -o "lowerdir=$(dirname "$path"),upperdir=$layers/upper,workdir=$layers/work" \
    "$(dirname "$path")"
}

# It has bound its ports when the command returns.
start_nginx() {
  cat >"$1/nginx.conf" <<END
user root root;
pid nginx.pid;
events {}
http {
  access_log off;
  client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fastcgi;
  uwsgi_temp_path uwsgi; scgi_temp_path scgi;
  ssl_certificate "$K7_CERTIFICATES/server.chain";
  ssl_certificate_key "$K7_CERTIFICATES/server.key";
  server {
    listen 127.0.0.1:80 default_server;
    listen 127.0.0.1:443 ssl default_server;
    underscores_in_headers on;
    large_client_header_buffers 4 64k;
    location / {
      proxy_pass http://127.0.0.1:8080;
      proxy_http_version 1.1;
      proxy_set_header Host \$http_host;
      proxy_buffering off;
      proxy_read_timeout 1h;
    }
  }
  server {
    listen 127.0.0.1:80;
    listen 127.0.0.1:443 ssl;
    server_name files.test;
    root "$WINEPREFIX/drive_c/Tessaly/www";
  }
}
END
  # Without a master process, it does not try to change its groups, which it may not do here.
  /usr/sbin/nginx -p "$1" -e "$1/nginx.log" -c nginx.conf -g 'master_process off;'
}

# start_proxy <folder> <port> <a further line of configuration>
start_proxy() {
  printf 'Port %s\nListen 127.0.0.1\nMaxClients 100\nLogLevel Critical\n%s\n' "$2" "$3" >"$1/proxy$2.conf"
  tinyproxy -d -c "$1/proxy$2.conf" </dev/null &>/dev/null &
}

# Runs job.sh whenever a test writes a line to the bell.
serve_jobs() {
  cd "$1"
  mkfifo bell
  local status
  while read -r; do
    status=0
    bash job.sh </dev/null &>output || status=$?
    echo $status >status.new
    mv status.new status
  done <>bell
}
