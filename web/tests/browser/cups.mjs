// A cupsd of the test's own for the browser tests, as the native printing
// tests start one: configuration, spool, logs in a temporary folder, a Unix
// socket there as its only address, and queues with a small PPD and a file:
// device. `env` points the CUPS tools and the test host at it.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CUPSD = '/usr/sbin/cupsd';
// The PageSize choices of the test queues, in their order: keyword, text,
// width and length in points.
export const SIZES = [
  ['A4', 'A4', 595, 842],
  ['Letter', 'US Letter', 612, 792],
  ['A5', 'A5', 420, 595],
  ['A3', 'A3', 842, 1191],
];

function ppd({ color, duplex, defaultSize }) {
  let p =
    '*PPD-Adobe: "4.3"\n*FormatVersion: "4.3"\n*FileVersion: "1.0"\n*LanguageVersion: English\n' +
    '*LanguageEncoding: ISOLatin1\n*PCFileName: "NORVAK.PPD"\n*Manufacturer: "Norvak"\n' +
    '*Product: "(Test)"\n*ModelName: "Norvak Test"\n*ShortNickName: "Norvak Test"\n' +
    '*NickName: "Norvak Test"\n*PSVersion: "(3010.000) 0"\n*LanguageLevel: "3"\n' +
    '*FileSystem: False\n*Throughput: "1"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n';
  p += `*ColorDevice: ${color ? 'True' : 'False'}\n*DefaultColorSpace: ${color ? 'RGB' : 'Gray'}\n`;
  p += '*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"\n';
  for (const option of ['PageSize', 'PageRegion']) {
    p += `*OpenUI *${option}: PickOne\n*OrderDependency: 10 AnySetup *${option}\n*Default${option}: ${defaultSize}\n`;
    for (const [k, t, w, h] of SIZES) p += `*${option} ${k}/${t}: "<</PageSize[${w} ${h}]>>setpagedevice"\n`;
    p += `*CloseUI: *${option}\n`;
  }
  p += `*DefaultImageableArea: ${defaultSize}\n*DefaultPaperDimension: ${defaultSize}\n`;
  for (const [k, t, w, h] of SIZES) {
    p += `*ImageableArea ${k}/${t}: "0 0 ${w} ${h}"\n*PaperDimension ${k}/${t}: "${w} ${h}"\n`;
  }
  if (duplex) {
    p +=
      '*OpenUI *Duplex/2-Sided Printing: PickOne\n*OrderDependency: 10 AnySetup *Duplex\n' +
      '*DefaultDuplex: None\n*Duplex None/Off: "<</Duplex false>>setpagedevice"\n' +
      '*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"\n' +
      '*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"\n*CloseUI: *Duplex\n';
  }
  return p + '*DefaultFont: Courier\n*Font Courier: Standard "(002.004S)" Standard ROM\n';
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const reachable = (path) =>
  new Promise((resolve) => {
    const s = connect(path);
    s.on('connect', () => (s.end(), resolve(true)));
    s.on('error', () => resolve(false));
  });

export async function startCups() {
  const root = mkdtempSync(join(tmpdir(), 'norvak-cups-'));
  // Filters run as the lp user, which must reach the spool and the PPDs.
  chmodSync(root, 0o755);
  for (const sub of ['serverroot', 'spool', 'spool/tmp', 'cache', 'state', 'log', 'run', 'home', 'out']) {
    mkdirSync(join(root, sub), { recursive: true });
    chmodSync(join(root, sub), sub === 'out' ? 0o777 : 0o755);
  }
  const socket = join(root, 'run', 'cups.sock');
  writeFileSync(
    join(root, 'cups-files.conf'),
    `ServerRoot ${root}/serverroot\nRequestRoot ${root}/spool\nTempDir ${root}/spool/tmp\n` +
      `CacheDir ${root}/cache\nStateDir ${root}/state\nAccessLog ${root}/log/access_log\n` +
      `ErrorLog ${root}/log/error_log\nPageLog ${root}/log/page_log\nPrintcap ${root}/run/printcap\n` +
      'FileDevice Yes\n',
  );
  writeFileSync(
    join(root, 'cupsd.conf'),
    `Listen ${socket}\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n` +
      'PreserveJobFiles Yes\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n' +
      '<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n',
  );
  const env = { CUPS_SERVER: socket, CUPS_SERVERROOT: join(root, 'serverroot'), HOME: join(root, 'home') };
  const proc = spawn(CUPSD, ['-f', '-c', join(root, 'cupsd.conf'), '-s', join(root, 'cups-files.conf')], {
    stdio: 'ignore',
  });
  const exited = new Promise((r) => proc.on('exit', r));
  let up = false;
  for (const t = Date.now(); Date.now() - t < 30000 && !up && proc.exitCode === null; ) {
    up = await reachable(socket);
    if (!up) await sleep(20);
  }
  if (!up) throw new Error('cupsd başlamadı');
  const run = (cmd, args) => execFileSync(cmd, args, { env: { ...process.env, ...env }, encoding: 'utf8' });

  return {
    env,
    run,
    addQueue(name, { color = true, duplex = true, defaultSize = 'A4' } = {}) {
      const file = join(root, `${name}.ppd`);
      writeFileSync(file, ppd({ color, duplex, defaultSize }));
      run('lpadmin', ['-p', name, '-E', '-v', `file://${join(root, 'out', `${name}.pdf`)}`, '-P', file]);
    },
    // The document files the server spooled, oldest job first.
    spooled: () =>
      readdirSync(join(root, 'spool'))
        .filter((f) => /^d\d{5}-001$/.test(f))
        .sort()
        .map((f) => join(root, 'spool', f)),
    async stop() {
      proc.kill('SIGTERM');
      await exited;
      rmSync(root, { recursive: true, force: true });
    },
  };
}
