#!/usr/bin/env bash
# Builds the gateway and starts it in the foreground on the embedded databases.
#
#   bash scripts/run-gateway.sh [WORKDIR]
#
# WORKDIR (default: run/ under the repository) is the gateway's working directory. On
# the first run it receives BMorvanta.ini and ARQSEQ.ini holding the documented
# defaults, and the data directory "dados" where the embedded databases are created on
# first use; files that exist are never overwritten, so a site's settings stay. The two
# external programs the gateway requires, wget.exe and AtzTolvenic.exe, are installed
# there from the build at every run. Ctrl+C (or SIGTERM) stops the gateway cleanly.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
workdir="${1:-$repo/run}"
mkdir -p "$workdir"
workdir="$(cd "$workdir" && pwd)"

cd "$repo"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target bmorvanta atztolvenic wget-exe

# Writes a file only when it does not exist yet.
write_once() {
  local path="$1"
  if [ -e "$path" ]; then
    echo "run-gateway: keeping $path"
  else
    cat >"$path"
    echo "run-gateway: wrote $path"
  fi
}

write_once "$workdir/BMorvanta.ini" <<'EOF'
; Gateway settings. A missing key takes the default shown here; most keys are read
; while the gateway runs, so a change takes effect without a restart.
[Config]
; hosts of the base (dbBase) and central (dbQuintaro) databases
Servidor=127.0.0.1
ServidorMR=127.0.0.1
; event reader threads (at most 5)
qtThreadsCC=1
; 1 starts AtzTolvenic.exe every TimeoutTolvenic minutes
AtualizaTolvenic=1
TimeoutTolvenic=2
Insere20Evt=0
InsereEventosMR=0
DataCenter=0
; base number in the controller, queue and statistics tables
IdBaseTabelaTBase=600
ServidorReplicacao=0
PermiteDesativaGPRS=0
qtEventos=100
ToleranciaLES=5
QtTelecomandos=30
GravaDHSat=1
qtMaxVeiculos=10000
LatCentral=-567880
LonCentral=-1725420
NomeBase=
RenomeiaTabelas=0
IntervaloCancelamento=01:00:00
CancelaSonanbulo=60
IntervaloCancelamentoFP=00:05:00

[CCom]
; number of this base
IdBase=0

[iCom]
; port of the unit link, and command retries
Port=6000
Timeout=50000
NroTentativas=10
TimeoutSolar=15000
NroTentativasSolar=280

[BootLoader]
; first download server named to the units
IP=0.0.0.0
Porta=0

[BootLoader2]
IP=0.0.0.0
Porta=0

[Estatistica]
; 1 writes one-minute totals into tEstatistica
Habilita=0

[Debug]
; 1 errors and milestones ... 5 every detail
NivelLog=1
GravaLN01=0
NomeDiretorioLog=bkp
QtdMaxLog=5
TamMaxLog=10000000

[BancoDados]
; the embedded databases, created on first use in DiretorioDados
Driver=sqlite
DiretorioDados=dados
EsperaOcupadoMs=30000
EOF

write_once "$workdir/ARQSEQ.ini" <<'EOF'
; Crash marks kept by the gateway: the event being handled last, and the event a
; start-up found there. Both 0 on a fresh base.
[Config]
NrUltSeqTratado=0
NrUltSeqLido=0
EOF

mkdir -p "$workdir/dados"
install -m 0755 build/bin/atztolvenic "$workdir/AtzTolvenic.exe"
install -m 0755 build/bin/wget-exe "$workdir/wget.exe"

echo "run-gateway: starting the gateway in $workdir (Ctrl+C stops it; log in $workdir/bkp)"
exec build/bin/bmorvanta --headless --workdir "$workdir"
