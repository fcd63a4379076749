// The credits table the build makes (see licenceTable in vite.config.ts).
declare module 'virtual:qzn-licences' {
  const table: import('./licenceTable').LicenceTable;
  export default table;
}
