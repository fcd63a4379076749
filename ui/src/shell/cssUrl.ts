// A CSS url() for the addresses screens put in inline styles (wallpapers,
// banners).

/** A CSS url() value; quotes, backslashes and line breaks in the address
 *  cannot end the string early. */
export function cssUrl(url: string): string {
  return `url("${url.replace(/["\\\n\r]/g, (c) => (c === '\n' ? '\\a ' : c === '\r' ? '\\d ' : `\\${c}`))}")`;
}
