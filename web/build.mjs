// Builds the page into one folder: index.html with its style sheets and
// icon sprite inlined, and the page script bundled by esbuild into main.js.
//   node build.mjs OUT_DIR
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('kullanım: node build.mjs ÇIKTI_KLASÖRÜ');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

const shell = (name) => readFileSync(join(here, 'shell', name), 'utf8');
const html = shell('index.html').replace(
  /\/\*@include ([\w.-]+)\*\/|<!--@include ([\w.-]+)-->/g,
  (_, css, other) => shell(css ?? other).trimEnd(),
);
writeFileSync(join(out, 'index.html'), html);

await build({
  entryPoints: [join(here, 'src', 'main.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  outfile: join(out, 'main.js'),
  legalComments: 'none',
  logLevel: 'warning',
});
