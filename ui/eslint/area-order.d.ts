export function frontAreaOrder(text?: string): Map<string, number>;
export function mayImport(ranks: Map<string, number>, from: string, to: string): boolean;
